/*
 * Runs the stock query, detail and expiry screens as real widgets on a navigator and checks them
 * through clicks, scans and shown texts, with every answer scripted. A test scripts its answers
 * first, then builds StockPageFixture, which puts the screen at the root of the stack and shows
 * it. Answers arrive through the event loop, so results are polled with the QTRY macros before
 * anything that depends on them is read. Several scripted answers for one path are used in order,
 * which ties each step of a test to its answer.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "controls/pda_empty_state.h"
#include "controls/pda_filter_bar.h"
#include "controls/pda_scan_field.h"
#include "controls/pda_secondary_button.h"
#include "screens/locations/location_screen.h"
#include "screens/stock/expiring_screen.h"
#include "screens/stock/stock_detail_cards.h"
#include "screens/stock/stock_detail_screen.h"
#include "screens/stock/stock_query_screen.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/app_bar.h"
#include "toolkit/async_list_view.h"
#include "toolkit/button.h"
#include "toolkit/choice_chip.h"
#include "toolkit/elided_label.h"
#include "toolkit/icon_button.h"
#include "toolkit/navigator.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
constexpr auto kSearchPath = "/api/pda/stock/search";
constexpr auto kDetailPath = "/api/pda/stock/detail";
constexpr auto kExpiringPath = "/api/pda/stock/expiring";

// A stock page on a handheld-sized stack.
template <typename Screen> struct StockPageFixture : ScreenScopeFixture {
    // Further arguments go to the screen after the scope, such as the product id and name of the
    // detail page.
    template <typename... Args>
    explicit StockPageFixture(const QString& baseUrl, Args&&... args)
        : ScreenScopeFixture(baseUrl) {
        auto page = std::make_unique<Screen>(scope, std::forward<Args>(args)...);
        // The plain pointer is taken before ownership moves to the navigator, and is good only as
        // long as the page stays on its stack.
        screen = page.get();
        navigator.setRoot(std::move(page));
        navigator.resize(360, 640);
        navigator.show();
        // A window that is not exposed only warns, and the test goes on.
        if (!QTest::qWaitForWindowExposed(&navigator))
            qWarning("the stock page was not exposed");
    }
    // Asks whether the widget would show once the navigator does, so the answer does not hang on
    // the window itself being exposed. A null widget counts as not visible.
    bool visible(const QWidget* widget) const { return widget && widget->isVisibleTo(&navigator); }

    // Belongs to the derived fixture, so it and its pages are destroyed before the scope in the
    // base that they were built with.
    Navigator navigator;
    Screen* screen = nullptr;
};

// Keeps the order of the labels, so comparing with a list also checks the order on the page.
QStringList textsOf(const QList<QLabel*>& labels) {
    QStringList texts;
    for (const QLabel* label : labels)
        texts << label->text();
    return texts;
}

// The widget passed in must be a PdaEmptyState, since the result of the cast is used directly.
QString labelOf(const QWidget& state) {
    return qobject_cast<const PdaEmptyState*>(&state)->messageLabel()->text();
}
} // namespace

class TestStockScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void aScanFillsTheBoxSearchesAndAHitOpensItsStock();
    void aFailedSearchOffersRetry();
    void theAppBarLeadsToExpiryAndLocations();
    void theDetailShowsWarehousesAndBatchesInTheServiceOrder();
    void aFailedDetailShowsBothEmptyTexts();
    void choosingAPeriodReloadsTheExpiryList();
};

// QTest runs this once before the other slots, so the theme is in place before the first widget is
// built. With animations off, no transition stands between a click and the state checked after it.
void TestStockScreens::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
}

void TestStockScreens::aScanFillsTheBoxSearchesAndAHitOpensItsStock() {
    ScriptedHttpServer server;
    server.script("GET", kSearchPath, ScriptedAnswer::json(200, R"({"data":{"items":[
        {"id":12,"name":"可口可乐","spec":"500ml*24","unit":"箱","total_stock":12.5,"safety_qty":0}]}})"));
    // Empty data is enough, as only the title, the product id and the request of the opened page
    // are checked.
    server.script("GET", kDetailPath, ScriptedAnswer::json(200, R"({"data":{}})"));
    StockPageFixture<StockQueryScreen> f(server.url(u"/api"_s));
    StockQueryScreen& screen = *f.screen;
    QCOMPARE(screen.appBar()->title(), u"库存查询"_s);
    QCOMPARE(screen.scanField()->hint(), u"扫码或输入名称/编码查询"_s);
    // Before the first search the idle hint takes the place of the list.
    QVERIFY(f.visible(screen.idleState()));
    QCOMPARE(screen.idleState()->messageLabel()->text(), u"扫描条码或输入关键字开始查询"_s);
    QVERIFY(!f.visible(&screen.list()));

    // Typing must not send anything; the typed text is there for the scan to replace.
    QTest::keyClicks(screen.keywordBox(), u"cola"_s);
    QCOMPARE(server.requestCount(), 0);
    // The blanks around the code are dropped both in the box and in the request.
    screen.scanField()->submit(u" 6901234567892 "_s);
    QCOMPARE(screen.keywordBox()->text(), u"6901234567892"_s);
    QTRY_COMPARE(screen.list().shown(), AsyncListView::Shown::Rows);
    QVERIFY(!f.visible(screen.idleState()));
    // The button can be used again once the search has ended.
    QVERIFY(screen.searchButton()->isEnabled());
    QCOMPARE(server.requests("GET", kSearchPath).last().target,
             QByteArray("/api/pda/stock/search?keyword=6901234567892"));
    QListView* rows = screen.list().listView();
    QCOMPARE(rows->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
             u"可口可乐  500ml*24  库存 12.50 箱"_s);

    // Item views take mouse events on their viewport, so the click goes there, at the middle of
    // the first row.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualRect(rows->model()->index(0, 0)).center());
    QTRY_COMPARE(f.navigator.depth(), 2);
    auto* detail = qobject_cast<StockDetailScreen*>(f.navigator.top());
    QVERIFY(detail);
    QCOMPARE(detail->appBar()->title(), u"可口可乐"_s);
    QCOMPARE(detail->state().productId(), 12);
    // The load has to end before its request is looked up, or the list of requests might still be
    // empty.
    QTRY_VERIFY(!detail->state().loading());
    // Only the end of the target is compared, which leaves the rest of the request open.
    QVERIFY(server.requests("GET", kDetailPath).last().target.endsWith("product_id=12"));
}

void TestStockScreens::aFailedSearchOffersRetry() {
    ScriptedHttpServer server;
    // The first search fails and the retry finds nothing, so the list passes through its error and
    // then its empty state.
    server.script("GET", kSearchPath,
                  {ScriptedAnswer::json(404, R"({"message":"查询接口不存在"})"),
                   ScriptedAnswer::json(200, R"({"data":{"items":[]}})")});
    StockPageFixture<StockQueryScreen> f(server.url(u"/api"_s));
    StockQueryScreen& screen = *f.screen;

    // The check box searches with nothing in the box.
    QTest::mouseClick(screen.belowSafetyBox(), Qt::LeftButton);
    QVERIFY(screen.state().belowSafety());
    QTRY_COMPARE(screen.list().shown(), AsyncListView::Shown::Error);
    auto* error = qobject_cast<PdaEmptyState*>(screen.list().errorState());
    QVERIFY(f.visible(error));
    // For this 404 a general text is shown and not the message the answer carries.
    QCOMPARE(error->messageLabel()->text(), u"数据不存在或已被删除"_s);
    QCOMPARE(error->actionButton()->label(), u"重试"_s);

    // "重试" searches again with what the box now holds.
    screen.keywordBox()->setText(u"薯片"_s);
    Q_EMIT screen.keywordBox()->textEdited(u"薯片"_s);
    // Counted just before the click, to prove that one retry sends exactly one request.
    const int before = server.requestCount("GET", kSearchPath);
    QTest::mouseClick(error->actionButton(), Qt::LeftButton);
    QTRY_COMPARE(screen.list().shown(), AsyncListView::Shown::Empty);
    QCOMPARE(server.requestCount("GET", kSearchPath), before + 1);
    QCOMPARE(server.requests("GET", kSearchPath).last().target,
             QByteArray("/api/pda/stock/search?keyword=%E8%96%AF%E7%89%87&below_safety=1"));
    QCOMPARE(labelOf(*screen.list().emptyState()), u"没有找到匹配的商品"_s);
}

void TestStockScreens::theAppBarLeadsToExpiryAndLocations() {
    ScriptedHttpServer server;
    server.script("GET", kExpiringPath, ScriptedAnswer::json(200, R"({"data":{"items":[]}})"));
    server.script("GET", "/api/pda/locations", ScriptedAnswer::json(200, R"({"data":{"items":[]}})"));
    StockPageFixture<StockQueryScreen> f(server.url(u"/api"_s));
    // The buttons are found by object name, so renaming them in the screen breaks this lookup.
    auto* expiring = f.screen->findChild<IconButton*>(u"expiringButton"_s);
    auto* locations = f.screen->findChild<IconButton*>(u"locationsButton"_s);
    QVERIFY(expiring && locations);
    QCOMPARE(expiring->toolTip(), u"临期预警"_s);

    QTest::mouseClick(expiring, Qt::LeftButton);
    QTRY_COMPARE(f.navigator.depth(), 2);
    auto* expiry = qobject_cast<ExpiringScreen*>(f.navigator.top());
    QVERIFY(expiry);
    // Lets the page finish its own load before it is left.
    QTRY_VERIFY(!expiry->state().batches().loading());
    // Going back must bring the depth to 1 again. Otherwise the next wait for a depth of 2 would
    // be met without the second button doing anything.
    QVERIFY(f.navigator.back());

    QTest::mouseClick(locations, Qt::LeftButton);
    QTRY_COMPARE(f.navigator.depth(), 2);
    auto* shelves = qobject_cast<LocationScreen*>(f.navigator.top());
    QVERIFY(shelves);
    QTRY_VERIFY(!shelves->state().locations().loading());
}

// The batches cover the three looks of a row: expired, expiring in 12 days and without a date. The
// second warehouse sends neither a name nor its locked and available amounts.
void TestStockScreens::theDetailShowsWarehousesAndBatchesInTheServiceOrder() {
    ScriptedHttpServer server;
    server.script("GET", kDetailPath, ScriptedAnswer::json(200, R"({"data":{
        "by_warehouse":[{"warehouse_id":1,"warehouse_name":"总仓","on_hand":10,"locked":2.5,"available":7.5},
                        {"warehouse_id":3,"on_hand":4}],
        "batches":[{"batch_no":"B0","expiry_date":"2024-06-01","days_to_expiry":-3,"expired":true,"quantity":2},
                   {"batch_no":"B1","expiry_date":"2024-06-30T00:00:00","days_to_expiry":12,"quantity":5},
                   {"batch_no":"B2","expiry_date":"null","quantity":1}]}})"));
    StockPageFixture<StockDetailScreen> f(server.url(u"/api"_s), qint64(12), u"可口可乐"_s);
    StockDetailScreen& screen = *f.screen;
    // The card is polled for, as the answer has to arrive before there is one to look into.
    QTRY_VERIFY(screen.warehouseCard());

    QCOMPARE(textsOf(screen.warehouseCard()->findChildren<QLabel*>(u"warehouseTitle"_s)),
             (QStringList{u"总仓"_s, u"仓库#3"_s}));
    const QList<StockPill*> pills = screen.warehouseCard()->findChildren<StockPill*>();
    QStringList pillTexts;
    for (const StockPill* pill : pills)
        pillTexts << pill->accessibleName();
    // Three pills for each warehouse, in order. The available amount is taken as sent, not worked
    // out: the second warehouse has 4 on hand and nothing locked, yet a missing value shows 0.
    QCOMPARE(pillTexts, (QStringList{u"账面 10"_s, u"占用 2.50"_s, u"可出库 7.50"_s, u"账面 4"_s, u"占用 0"_s,
                                     u"可出库 0"_s}));

    const QList<StockBatchBox*> boxes = screen.batchCard()->findChildren<StockBatchBox*>();
    QCOMPARE(boxes.size(), 3);
    QStringList batches;
    QStringList expiries;
    for (const StockBatchBox* box : boxes) {
        batches << box->batchLabel()->text();
        expiries << box->expiryLabel()->text();
    }
    QCOMPARE(batches, (QStringList{u"B0"_s, u"B1"_s, u"B2"_s}));
    QCOMPARE(expiries, (QStringList{u"效期 2024-06-01（已过期）"_s, u"效期 2024-06-30（还剩 12 天）"_s,
                                    u"无到期日"_s}));
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    // Colours follow the tone. The expired batch turns its quantity red as well as its date, 12
    // days is within the 30 that count as soon, and the batch without date or days gets the subtle
    // colour of the far tone.
    QCOMPARE(boxes[0]->expiryLabel()->palette().color(QPalette::WindowText), erp.danger);
    QCOMPARE(boxes[0]->quantityLabel()->palette().color(QPalette::WindowText), erp.danger);
    QCOMPARE(boxes[1]->expiryLabel()->palette().color(QPalette::WindowText), erp.warning);
    QCOMPARE(boxes[2]->expiryLabel()->palette().color(QPalette::WindowText), erp.textSubtle);
}

void TestStockScreens::aFailedDetailShowsBothEmptyTexts() {
    ScriptedHttpServer server;
    server.script("GET", kDetailPath, ScriptedAnswer::json(404, R"({"message":"商品不存在或已被删除"})"));
    StockPageFixture<StockDetailScreen> f(server.url(u"/api"_s), qint64(5), QString());
    QTRY_VERIFY(f.screen->warehouseCard());
    // The search for labels has no name filter, so each card must hold its empty text and no other
    // label, not even the message of the failed answer.
    QCOMPARE(textsOf(f.screen->warehouseCard()->findChildren<QLabel*>()), QStringList{u"各仓库均无库存"_s});
    QCOMPARE(textsOf(f.screen->batchCard()->findChildren<QLabel*>()),
             QStringList{u"无批次记录（该商品可能未启用批次管理）"_s});
}

void TestStockScreens::choosingAPeriodReloadsTheExpiryList() {
    ScriptedHttpServer server;
    // One answer for each period in turn: 30 days on opening, then 60, then 90.
    server.script("GET", kExpiringPath,
                  {ScriptedAnswer::json(200, R"({"data":{"items":[
                      {"name":"酸奶","batch_no":"B1","expiry_date":"2024-06-30","days_to_expiry":3,"quantity":6,"unit":"盒"}]}})"),
                   ScriptedAnswer::json(200, R"({"data":{"items":[]}})"),
                   ScriptedAnswer::json(404, R"({"message":"查询接口不存在"})")});
    StockPageFixture<ExpiringScreen> f(server.url(u"/api"_s));
    ExpiringScreen& screen = *f.screen;
    QCOMPARE(screen.appBar()->title(), u"临期预警"_s);
    QStringList chips;
    for (ChoiceChip* chip : screen.filter().chips())
        chips << chip->text();
    QCOMPARE(chips, (QStringList{u"30天"_s, u"60天"_s, u"90天"_s}));
    // No chip has been clicked yet: the screen loads by itself, with the default of 30 days.
    QTRY_COMPARE(screen.list().shown(), AsyncListView::Shown::Rows);
    QCOMPARE(server.requests("GET", kExpiringPath).last().target,
             QByteArray("/api/pda/stock/expiring?days=30"));
    QCOMPARE(screen.list().listView()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
             u"酸奶  批次 B1 · 剩 3 天 · 2024-06-30  6 盒"_s);

    QTest::mouseClick(screen.filter().chips().at(1), Qt::LeftButton);
    // The period changes with the click itself, so this needs no wait; only the list has to wait
    // for the answer.
    QCOMPARE(screen.state().days(), 60);
    QTRY_COMPARE(screen.list().shown(), AsyncListView::Shown::Empty);
    QCOMPARE(server.requests("GET", kExpiringPath).last().target,
             QByteArray("/api/pda/stock/expiring?days=60"));
    QVERIFY(f.visible(screen.emptyState()));
    QCOMPARE(screen.emptyState()->messageLabel()->text(), u"60 天内没有临期或过期商品"_s);

    // A failure reads as the empty period, not as an error.
    QTest::mouseClick(screen.filter().chips().at(2), Qt::LeftButton);
    // The list is already empty from the 60 days, so its state alone would prove nothing. Waiting
    // for the third request and then for the end of loading makes sure the failed answer is the
    // one being checked.
    QTRY_COMPARE(server.requestCount("GET", kExpiringPath), 3);
    QTRY_VERIFY(!screen.state().batches().loading());
    QCOMPARE(screen.list().shown(), AsyncListView::Shown::Empty);
    // The text names 90 days, so it follows the chosen period even though that load failed.
    QCOMPARE(screen.emptyState()->messageLabel()->text(), u"90 天内没有临期或过期商品"_s);
}

TALLYPORT_TEST(TestStockScreens)
#include "test_stock_screens.moc"

/*
 * Drives the documents list and the detail page with real clicks and keys against a scripted HTTP
 * server, then checks both the requests sent and the widgets shown. Each test scripts its answers,
 * builds the stack fixture on the server's URL and shows one page as the navigator's root. Answers
 * arrive through the event loop, so results are polled with the QTRY macros, while effects of a
 * click that need no answer are checked at once. The list test also follows a row into the detail
 * page and back.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "controls/pda_empty_state.h"
#include "controls/pda_filter_bar.h"
#include "controls/pda_info_row.h"
#include "controls/pda_search_field.h"
#include "controls/pda_secondary_button.h"
#include "controls/pda_status_chip.h"
#include "screens/documents/document_detail_screen.h"
#include "screens/documents/document_header_card.h"
#include "screens/documents/document_line_card.h"
#include "screens/documents/documents_screen.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/app_bar.h"
#include "toolkit/async_list_view.h"
#include "toolkit/choice_chip.h"
#include "toolkit/elided_label.h"
#include "toolkit/icon_button.h"
#include "toolkit/navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
// Request counts for this path include its queries but not the longer detail paths: opening a
// document below leaves the count at 4.
constexpr auto kDocumentsPath = "/api/pda/documents";

// A page on a handheld-sized stack.
struct DocumentsStackFixture : ScreenScopeFixture {
    explicit DocumentsStackFixture(const QString& baseUrl)
        : ScreenScopeFixture(baseUrl) {
        navigator.resize(360, 640);
    }
    // Takes the raw pointer before the page moves into the navigator, which owns it from then on.
    // The result is valid only as long as the page stays on the stack.
    template <typename P> P* show(std::unique_ptr<P> page) {
        P* shown = page.get();
        navigator.setRoot(std::move(page));
        navigator.show();
        // Only warns, because the QTest check macros return without a value and so do not fit a
        // function that returns a pointer.
        if (!QTest::qWaitForWindowExposed(&navigator))
            qWarning("the page was not exposed");
        return shown;
    }
    // Asks whether the widget would show if the navigator did, so the window's own state does not
    // matter. A null widget counts as not visible.
    bool visible(const QWidget* widget) const { return widget && widget->isVisibleTo(&navigator); }

    // Declared in the derived struct, so it and its pages are destroyed before the base's scope,
    // from which the pages were built.
    Navigator navigator;
};

// The newest list request with its query string. last() needs a non-empty list, so call this only
// once a request has been counted.
QByteArray lastTarget(const ScriptedHttpServer& server) {
    return server.requests("GET", kDocumentsPath).last().target;
}
} // namespace

class TestDocumentsScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void searchChipsAndRowsDriveTheList();
    void aFailedListOffersARetry();
    void theDetailShowsItsHeaderAndLines();
    void aFailedDetailOffersARetry();
};

// Runs once before the tests, so the theme is in place before the first widget is built.
void TestDocumentsScreen::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
}

void TestDocumentsScreen::searchChipsAndRowsDriveTheList() {
    ScriptedHttpServer server;
    // Four list requests follow but only two answers are scripted; the row expected after the
    // fourth relies on the last answer being repeated.
    server.script("GET", kDocumentsPath,
                  {ScriptedAnswer::json(200, R"({"data":{"items":[],"total":0}})"),
                   ScriptedAnswer::json(200, R"({"data":{"items":[
        {"type":"pick","type_name":"拣货单","id":9,"no":"JH-9","status":"picking","created_at":"2024-05-01 10:20:00"}],
        "total":1}})")});
    server.script("GET", "/api/pda/documents/pick/9",
                  ScriptedAnswer::json(200, R"({"data":{"pick_no":"JH-9","status":"picking"}})"));
    DocumentsStackFixture f(server.url(u"/api"_s));
    DocumentsScreen& screen = *f.show(std::make_unique<DocumentsScreen>(f.scope));
    QCOMPARE(screen.appBar()->title(), u"单据中心"_s);
    QCOMPARE(screen.search().edit()->placeholderText(), u"单号 / 客户 / 供应商"_s);
    QStringList chips;
    for (ChoiceChip* chip : screen.filter().chips())
        chips << chip->text();
    QCOMPARE(chips, (QStringList{u"全部"_s, u"验收单"_s, u"拣货单"_s, u"补货申请"_s, u"报损/出入库"_s,
                                 u"盘点单"_s, u"调拨单"_s}));
    QVERIFY(screen.filter().chips().first()->isSelected());
    // The first search runs without any input, and its empty answer shows the empty state rather
    // than an error.
    QTRY_COMPARE(screen.list().shown(), AsyncListView::Shown::Empty);
    auto* empty = qobject_cast<PdaEmptyState*>(screen.list().emptyState());
    QVERIFY(f.visible(empty));
    QCOMPARE(empty->messageLabel()->text(), u"没有找到符合条件的单据"_s);

    // The × shows while the box holds text; typing sends nothing, Enter searches.
    QVERIFY(!f.visible(screen.search().clearButton()));
    QTest::keyClicks(screen.search().edit(), u"JH"_s);
    QVERIFY(f.visible(screen.search().clearButton()));
    QCOMPARE(server.requestCount("GET", kDocumentsPath), 1);
    QTest::keyClick(screen.search().edit(), Qt::Key_Return);
    QTRY_COMPARE(server.requestCount("GET", kDocumentsPath), 2);
    // With the first chip, 全部, selected no type is sent at all, and a new search starts from page
    // 1.
    QCOMPARE(lastTarget(server), QByteArray("/api/pda/documents?keyword=JH&page=1"));
    // Waits for the rows so that this search has finished before the next one starts.
    QTRY_COMPARE(screen.list().shown(), AsyncListView::Shown::Rows);

    // Clearing searches again at once, without the keyword.
    QTest::mouseClick(screen.search().clearButton(), Qt::LeftButton);
    QVERIFY(screen.search().text().isEmpty());
    QVERIFY(!f.visible(screen.search().clearButton()));
    QTRY_COMPARE(server.requestCount("GET", kDocumentsPath), 3);
    QCOMPARE(lastTarget(server), QByteArray("/api/pda/documents?page=1"));

    // Index 2 is 拣货单 in the chip list above, which is sent as type=pick. Selecting it has to
    // release the first chip.
    QTest::mouseClick(screen.filter().chips().at(2), Qt::LeftButton);
    QVERIFY(screen.filter().chips().at(2)->isSelected());
    QVERIFY(!screen.filter().chips().first()->isSelected());
    QTRY_COMPARE(server.requestCount("GET", kDocumentsPath), 4);
    QCOMPARE(lastTarget(server), QByteArray("/api/pda/documents?type=pick&page=1"));
    // A counted request is not yet an answered one. Reading or clicking rows before the load ends
    // could hit the list while it changes.
    QTRY_VERIFY(!screen.state().documents().loading());

    QListView* rows = screen.list().listView();
    QCOMPARE(rows->model()->rowCount(), 1);
    // The creation time is cut to its day. The status label is looked up in the chip's own table,
    // so rewording it there does not break this test.
    QCOMPARE(rows->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
             u"JH-9  拣货单 · 2024-05-01  "_s + PdaStatusChip::entry(u"picking"_s).label);
    // visualRect is in viewport coordinates, and an item view gets its mouse events through the
    // viewport, so the click goes there and not to the view.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualRect(rows->model()->index(0, 0)).center());
    QTRY_COMPARE(f.navigator.depth(), 2);
    auto* detail = qobject_cast<DocumentDetailScreen*>(f.navigator.top());
    QVERIFY(detail);
    // Type and id come from the clicked row; together they form the scripted path /pick/9.
    QCOMPARE(detail->state().type(), u"pick"_s);
    QCOMPARE(detail->state().documentId(), 9);
    QTRY_COMPARE(detail->appBar()->title(), u"JH-9"_s);
    QVERIFY(f.navigator.back());
    // Nothing was changed there: the list is not asked again.
    QCOMPARE(server.requestCount("GET", kDocumentsPath), 4);
}

void TestDocumentsScreen::aFailedListOffersARetry() {
    ScriptedHttpServer server;
    // The 403 message from the server is shown as it is, unlike the detail page's 404, which has a
    // fixed text. The second answer leaves out total, type_name and created_at, and its row must
    // still appear.
    server.script("GET", kDocumentsPath,
                  {ScriptedAnswer::json(403, R"({"message":"无权查看单据"})"),
                   ScriptedAnswer::json(200, R"({"data":{"items":[
        {"type":"check","id":4,"no":"PD-4","status":"pending"}]}})")});
    DocumentsStackFixture f(server.url(u"/api"_s));
    DocumentsScreen& screen = *f.show(std::make_unique<DocumentsScreen>(f.scope));
    QTRY_COMPARE(screen.list().shown(), AsyncListView::Shown::Error);
    auto* error = qobject_cast<PdaEmptyState*>(screen.list().errorState());
    QVERIFY(f.visible(error));
    QCOMPARE(error->messageLabel()->text(), u"无权查看单据"_s);
    QCOMPARE(error->actionButton()->label(), u"重试"_s);
    QTest::mouseClick(error->actionButton(), Qt::LeftButton);
    QTRY_COMPARE(screen.list().shown(), AsyncListView::Shown::Rows);
    // One click on retry sends exactly one more request.
    QCOMPARE(server.requestCount("GET", kDocumentsPath), 2);
}

void TestDocumentsScreen::theDetailShowsItsHeaderAndLines() {
    ScriptedHttpServer server;
    // The remark holds the word "null" and there is no amount, so neither may become a header row.
    // The second item has no product, batch or expiry.
    server.script("GET", "/api/pda/documents/receipt/21", ScriptedAnswer::json(200, R"({"data":{
        "receipt_no":"YS-21","status":"completed","supplier_name":"禾丰","remark":"null",
        "warehouse":{"name":"总仓"},"created_at":"2024-05-01 10:20:00",
        "items":[{"product":{"name":"纯牛奶","unit":"箱"},"received_qty":3,"batch_no":"B1"},
                 {"product_id":42,"received_qty":1}]}})"));
    DocumentsStackFixture f(server.url(u"/api"_s));
    DocumentDetailScreen& screen = *f.show(std::make_unique<DocumentDetailScreen>(f.scope, u"receipt"_s, 21));
    QTRY_VERIFY(!screen.state().loading());
    QCOMPARE(screen.appBar()->title(), u"YS-21"_s);
    DocumentHeaderCard* header = screen.headerCard();
    QVERIFY(f.visible(header));
    QCOMPARE(header->statusChip()->text(), PdaStatusChip::entry(u"completed"_s).label);
    QStringList rows;
    // findChildren follows the order of the child widgets, so the comparison below also checks the
    // order of the rows.
    for (PdaInfoRow* row : header->findChildren<PdaInfoRow*>())
        rows << row->labelLabel()->text() + u' ' + row->valueLabel()->text();
    QCOMPARE(rows, (QStringList{u"供应商 禾丰"_s, u"仓库 总仓"_s, u"创建时间 2024-05-01 10:20:00"_s}));

    QCOMPARE(screen.lineCards().size(), std::size_t(2));
    const DocumentLineCard* milk = screen.lineCards().front();
    QCOMPARE(milk->nameLabel()->text(), u"纯牛奶"_s);
    QCOMPARE(milk->quantityLabel()->text(), u"3 箱"_s);
    QVERIFY(f.visible(milk->secondaryLabel()));
    QCOMPARE(milk->secondaryLabel()->text(), u"批次 B1"_s);
    const DocumentLineCard* unnamed = screen.lineCards().back();
    QCOMPARE(unnamed->nameLabel()->text(), u"商品#42"_s);
    // With no batch and no expiry the label is hidden instead of staying as a blank line.
    QVERIFY(!f.visible(unnamed->secondaryLabel()));

    // The refresh action loads it again.
    auto* refresh = screen.findChild<IconButton*>(u"refreshButton"_s);
    QVERIFY(refresh);
    QTest::mouseClick(refresh, Qt::LeftButton);
    // Without a path every request counts: the first load and this refresh.
    QTRY_COMPARE(server.requestCount(), 2);
    QTRY_VERIFY(!screen.state().loading());
    // The reload has to replace the cards; adding to them would give 4.
    QCOMPARE(screen.lineCards().size(), std::size_t(2));
}

void TestDocumentsScreen::aFailedDetailOffersARetry() {
    ScriptedHttpServer server;
    server.script(
        "GET", "/api/pda/documents/pick/5",
        {ScriptedAnswer::json(404, R"({"message":"单据不存在"})"),
         ScriptedAnswer::json(200, R"({"data":{"pick_no":"JH-5","status":"pending","items":[]}})")});
    DocumentsStackFixture f(server.url(u"/api"_s));
    DocumentDetailScreen& screen = *f.show(std::make_unique<DocumentDetailScreen>(f.scope, u"pick"_s, 5));
    // The error state can be null until a load fails, so its existence is awaited before the lines
    // below dereference it.
    QTRY_VERIFY(screen.errorState());
    QTRY_VERIFY(f.visible(screen.errorState()));
    QCOMPARE(screen.appBar()->title(), u"单据详情"_s);
    // The server's own message, 单据不存在, is not the one shown.
    QCOMPARE(screen.errorState()->messageLabel()->text(), u"数据不存在或已被删除"_s);
    QVERIFY(!f.visible(screen.headerCard()));
    QCOMPARE(screen.errorState()->actionButton()->label(), u"重试"_s);
    QTest::mouseClick(screen.errorState()->actionButton(), Qt::LeftButton);
    // The new title marks the end of the second load, after which the header and error state can
    // be checked without polling.
    QTRY_COMPARE(screen.appBar()->title(), u"JH-5"_s);
    QVERIFY(f.visible(screen.headerCard()));
    // Holds whether the error state is hidden or gone, since visible() takes null as not visible.
    QVERIFY(!f.visible(screen.errorState()));
    // An empty items array is a valid document: the header shows, with no line cards below it.
    QVERIFY(screen.lineCards().empty());
}

TALLYPORT_TEST(TestDocumentsScreen)
#include "test_documents_screen.moc"

/*
 * Loads three scripted orders into the purchase list and checks what the user gets from them: the
 * summary chips, the facts of a tapped order, and the reload and toast after a new order is saved.
 * The fixture scripts the list answer before it makes the view the navigator's root. A test then
 * waits for the loaded rows or the first request before it acts, as row indexes and request counts
 * mean nothing until then.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "controls/pda_info_row.h"
#include "modules/common/module_summary_chip.h"
#include "modules/purchases/purchase_create_view.h"
#include "modules/purchases/purchase_detail_dialog.h"
#include "modules/purchases/purchase_list_view.h"
#include "modules/purchases/purchase_summary_chips.h"
#include "toolkit/button.h"
#include "toolkit/navigator.h"
#include "toolkit/toast.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
constexpr char kPurchasesPath[] = "/api/purchases";
// The orders are picked for their edges: PO-1 has both a supplier object and a different
// supplier_name and owes 0.004, less than half a cent; PO-2 is a draft; the third has no number or
// supplier and gives its debt as text. last_page 1 keeps the list at one page.
constexpr char kOrders[] = R"({"data":{"data":[
    {"order_no":"PO-1","supplier":{"name":"华润"},"supplier_name":"旧名","status":"pending","total_amount":1200,
     "debt_amount":0.004,"item_count":2,"created_at":"2026-03-05 10:20:00"},
    {"order_no":"PO-2","supplier_name":"康师傅","status":"draft","total_amount":300,"items":[{}]},
    {"order_no":"","status":"received","total_amount":80,"debt_amount":"0.01"}],
    "current_page":1,"last_page":1}})";

// The order list on a handheld-sized stack over a scripted service.
struct PurchaseListFixture : ScreenScopeFixture {
    explicit PurchaseListFixture(ScriptedHttpServer& server)
        : ScreenScopeFixture(server.url(u"/api"_s)) {
        server.script("GET", kPurchasesPath, ScriptedAnswer::json(200, kOrders));
        auto page = std::make_unique<PurchaseListView>(scope);
        // Taken before the move: the navigator owns the page from then on, and view just points to
        // it.
        view = page.get();
        navigator.setRoot(std::move(page));
        navigator.resize(360, 640);
        navigator.show();
        if (!QTest::qWaitForWindowExposed(&navigator))
            qWarning("the purchase list was not exposed");
    }

    Navigator navigator;
    PurchaseListView* view = nullptr;
};
} // namespace

class TestPurchaseListView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void summarisesTheLoadedOrders();
    void aTappedOrderShowsItsFacts();
    void aSavedOrderIsSaidAndListed();
};

void TestPurchaseListView::summarisesTheLoadedOrders() {
    ScriptedHttpServer server;
    PurchaseListFixture f(server);
    QVERIFY(QTest::qWaitFor([&] { return f.view->controller().items().size() == 3; }));
    QCOMPARE(server.requests("GET", kPurchasesPath).first().target,
             QByteArray("/api/purchases?page=1&per_page=30"));
    PurchaseSummaryChips* summary = f.view->summary();
    QCOMPARE(summary->countChip()->text(), u"当前页 3 单"_s);
    QCOMPARE(summary->draftsChip()->text(), u"1 单草稿未提交"_s);
    QVERIFY(summary->draftsChip()->isVisibleTo(summary));
    // Just PO-1 is in transit: the draft's 300 and the received order's 80 stay out of the sum.
    QCOMPARE(summary->inTransitChip()->text(), u"在途 ¥1,200.00"_s);
    const std::vector<PurchaseRow>& rows = f.view->controller().items();
    QCOMPARE(rows.at(0).supplierName, u"华润"_s);
    QCOMPARE(rows.at(0).debtText(), QString());
    QCOMPARE(rows.at(2).debtText(), u"欠 ¥0.01"_s);
}

void TestPurchaseListView::aTappedOrderShowsItsFacts() {
    ScriptedHttpServer server;
    PurchaseListFixture f(server);
    QVERIFY(QTest::qWaitFor([&] { return f.view->controller().items().size() == 3; }));
    // Takes the place of a tap on the row. The index counts from 0, so 2 is the order without
    // number or supplier.
    Q_EMIT f.view->rowTapped(2);
    auto* dialog = f.navigator.findChild<PurchaseDetailDialog*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), u"采购单"_s);
    QStringList lines;
    for (const PdaInfoRow* row : dialog->findChildren<PdaInfoRow*>())
        lines.append(row->labelLabel()->text() + u"="_s + row->valueLabel()->text());
    // Missing fields still get a line: the supplier as a dash, the paid amount as ¥0.00, the
    // creation time as an empty text. The order of the lines is compared too.
    QCOMPARE(lines, (QStringList{u"供应商=—"_s, u"状态=已入库"_s, u"商品项数=0"_s, u"采购金额=¥80.00"_s,
                                 u"已付金额=¥0.00"_s, u"欠款=¥0.01"_s, u"创建时间="_s}));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !f.navigator.findChild<PurchaseDetailDialog*>(); }));
}

void TestPurchaseListView::aSavedOrderIsSaidAndListed() {
    ScriptedHttpServer server;
    PurchaseListFixture f(server);
    server.script("GET", "/api/warehouses", ScriptedAnswer::json(200, R"([{"id":2,"name":"主仓"}])"));
    server.script("GET", "/api/suppliers", ScriptedAnswer::json(200, R"([{"id":5,"name":"华润"}])"));
    server.script("POST", kPurchasesPath, ScriptedAnswer::json(201, R"({"data":{"id":9}})"));
    // With the first load on record, a second GET further down means that the saved order made the
    // list reload.
    QVERIFY(server.waitForRequests("GET", kPurchasesPath, 1));
    QTest::mouseClick(f.view->createButton(), Qt::LeftButton);
    auto* form = qobject_cast<PurchaseCreateView*>(f.navigator.top());
    QVERIFY(form);
    QVERIFY(QTest::qWaitFor([&] { return !form->state().loadingOptions(); }));
    form->state().add(Json::parse(R"({"id":1,"name":"可乐","cost_price":2.5})"));
    QTest::mouseClick(&form->saveButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return f.navigator.top() == f.view; }));
    QVERIFY(server.waitForRequests("GET", kPurchasesPath, 2));
    // The reload is answered before the view goes.
    QVERIFY(QTest::qWaitFor([&] { return !f.view->controller().loading(); }));
    const Toast* toast = Toast::current(&f.navigator);
    QVERIFY(toast);
    QCOMPARE(toast->message(), u"采购单已保存"_s);
}

TALLYPORT_TEST(TestPurchaseListView)
#include "test_purchase_list_view.moc"

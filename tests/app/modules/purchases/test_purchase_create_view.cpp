/*
 * Drives the purchase form through clicks and key strokes against a scripted HTTP server and
 * checks the lines, totals, banner and layout that follow. The fixture scripts the option answers,
 * exposes a navigator with a base page and opens the form over it; a test then waits until the
 * options have loaded before it acts. Option loading, product search and the reply to a save are
 * asynchronous, so their effects are waited for, while the effects of a click or an edited
 * quantity are checked at once.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "components/data_display.h"
#include "components/feedback.h"
#include "controls/pda_search_field.h"
#include "modules/purchases/purchase_create_view.h"
#include "modules/purchases/purchase_line_row.h"
#include "screens/receiving/receipt_field_box.h"
#include "toolkit/button.h"
#include "toolkit/navigator.h"
#include "toolkit/number_edit.h"
#include "toolkit/text_label.h"

#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
constexpr char kPurchasesPath[] = "/api/purchases";

// The form opened over a page on a handheld-sized stack, with options that
// load once the server is told to answer.
struct PurchaseViewFixture : ScreenScopeFixture {
    // The answers must be scripted before the form opens, since it asks for its options by itself.
    // The window is exposed first, because that wait runs the event loop and could use up the
    // warehouses' 200 ms, the span in which a test can still see the form loading.
    explicit PurchaseViewFixture(ScriptedHttpServer& server, const QString& supplier = u"华润"_s)
        : ScreenScopeFixture(server.url(u"/api"_s)) {
        server.script("GET", "/api/warehouses",
                      ScriptedAnswer::json(200, R"({"data":[{"id":2,"name":"主仓"}]})")
                          .after(std::chrono::milliseconds(200)));
        server.script(
            "GET", "/api/suppliers",
            ScriptedAnswer::json(200, uR"({"data":[{"id":5,"name":"%1"}]})"_s.arg(supplier).toUtf8()));
        server.script("GET", "/api/products",
                      ScriptedAnswer::json(200, R"({"data":[{"id":1,"name":"可乐","barcode":"6901",)"
                                                R"("unit":"瓶","cost_price":2.5}]})"));
        auto root = std::make_unique<Page>();
        base = root.get();
        navigator.setRoot(std::move(root));
        navigator.resize(360, 640);
        navigator.show();
        if (!QTest::qWaitForWindowExposed(&navigator))
            qWarning("the purchase form was not exposed");
        // openPage runs the factory, where view is set; that pointer doesn't own the page, which
        // is handed over by unique_ptr. The task kept in opened later yields the value the form
        // closes with.
        opened = base->openPage([this] {
            auto page = std::make_unique<PurchaseCreateView>(scope);
            view = page.get();
            return page;
        });
    }
    bool closed() const { return navigator.top() == base; }

    // Null counts as not visible, so a findChild result can be passed in directly.
    bool visible(const QWidget* widget) const { return widget && widget->isVisibleTo(&navigator); }
    // Selecting the old text first makes the typed keys replace it: 3 typed over 1 gives 3, not
    // 13. Return then commits the field.
    void submit(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Before the navigator: the page's result is given while it goes.
    QCoro::Task<QVariant> opened;
    Navigator navigator;
    Page* base = nullptr;
    PurchaseCreateView* view = nullptr;
};
} // namespace

// Q_OBJECT in a .cpp file needs the .moc include at the end. The slots share nothing, since each
// builds its own server and fixture.
class TestPurchaseCreateView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entersLinesThroughTheSearchAndTheFields();
    void savingTwiceSendsOnceAndClosesWithTrue();
    void aRefusedSaveShowsItsMessageInTheBanner();
    void fitsAHandheldScreen();
};

void TestPurchaseCreateView::entersLinesThroughTheSearchAndTheFields() {
    ScriptedHttpServer server;
    PurchaseViewFixture f(server);
    QVERIFY(f.view);
    auto* skeleton = f.view->findChild<ErpSkeleton*>(u"optionsSkeleton"_s);
    QVERIFY(f.visible(skeleton));
    QVERIFY(QTest::qWaitFor([&] { return !f.view->state().loadingOptions(); }));
    QVERIFY(!f.visible(skeleton));
    QVERIFY(!f.visible(&f.view->banner()));
    QCOMPARE(f.view->supplierBox().value(), u"华润"_s);
    QCOMPARE(f.view->warehouseBox().value(), u"主仓"_s);
    QVERIFY(f.visible(f.view->findChild<ErpEmptyState*>(u"noLines"_s)));

    // The scanner types the code and Enter: the product is added, the box emptied.
    f.submit(f.view->searchField().edit(), u"6901"_s);
    QVERIFY(QTest::qWaitFor([&] { return f.view->lineRows().size() == 1; }));
    QVERIFY(f.view->searchField().text().isEmpty());
    QVERIFY(!f.visible(f.view->findChild<ErpEmptyState*>(u"noLines"_s)));
    PurchaseLineRow* row = f.view->lineRows().first();
    QCOMPARE(row->quantityField()->text(), u"1"_s);
    QCOMPARE(row->priceField()->text(), u"2.50"_s);

    f.submit(row->quantityField(), u"3"_s);
    // 3 × 2.50 = 7.50; with a single line the total equals its subtotal.
    QCOMPARE(row->subtotalText(), u"¥7.50"_s);
    QCOMPARE(f.view->totalLabel().text(), u"¥7.50"_s);
    // Letters never reach the field.
    f.submit(row->priceField(), u"-abc"_s);
    QCOMPARE(f.view->state().items().first().price, 2.5);
    QCOMPARE(row->priceField()->text(), u"2.50"_s);

    // Quantity 0 removes the line. From here on row must not be used, as its widget may be gone
    // with the line.
    f.submit(row->quantityField(), u"0"_s);
    QVERIFY(f.view->lineRows().isEmpty());
    QVERIFY(f.visible(f.view->findChild<ErpEmptyState*>(u"noLines"_s)));
    QCOMPARE(f.view->totalLabel().text(), u"¥0.00"_s);
}

// The 300 ms delay keeps the first save unanswered while the label, the disabled state and the two
// further clicks are checked without waiting. The line is put straight into the state, so no
// product search is involved.
void TestPurchaseCreateView::savingTwiceSendsOnceAndClosesWithTrue() {
    ScriptedHttpServer server;
    PurchaseViewFixture f(server);
    server.script("POST", kPurchasesPath,
                  ScriptedAnswer::json(201, R"({"data":{"id":9}})").after(std::chrono::milliseconds(300)));
    QVERIFY(QTest::qWaitFor([&] { return !f.view->state().loadingOptions(); }));
    f.view->state().add(Json::parse(R"({"id":1,"name":"可乐","cost_price":2.5})"));

    QTest::mouseClick(&f.view->saveButton(), Qt::LeftButton);
    QCOMPARE(f.view->saveButton().label(), u"保存中…"_s);
    QVERIFY(!f.view->saveButton().isEnabled());
    QVERIFY(!f.view->saveAction().isEnabled());
    QTest::mouseClick(&f.view->saveButton(), Qt::LeftButton);
    QTest::mouseClick(&f.view->saveAction(), Qt::LeftButton);
    // The task is moved out and can be awaited once. Its end means the form has closed, so the
    // request count read next covers the whole save.
    QCOMPARE(testsupport::awaitTask(std::move(f.opened)), QVariant(true));
    QCOMPARE(server.requestCount("POST", kPurchasesPath), 1);
}

// The two refusals take different paths. Without lines the form refuses by itself and shows its
// text at once; with a line the server answers 422, and the banner shows the entry under
// errors.items, 商品已停用, not the general message.
void TestPurchaseCreateView::aRefusedSaveShowsItsMessageInTheBanner() {
    ScriptedHttpServer server;
    PurchaseViewFixture f(server);
    server.script(
        "POST", kPurchasesPath,
        ScriptedAnswer::json(422, R"({"message":"数据校验失败","errors":{"items":["商品已停用"]}})"));
    QVERIFY(QTest::qWaitFor([&] { return !f.view->state().loadingOptions(); }));

    QTest::mouseClick(&f.view->saveAction(), Qt::LeftButton);
    QVERIFY(f.visible(&f.view->banner()));
    QCOMPARE(f.view->banner().text(), u"请至少添加一个商品"_s);

    f.view->state().add(Json::parse(R"({"id":1,"name":"可乐","cost_price":2.5})"));
    QTest::mouseClick(&f.view->saveButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return f.view->banner().text() == u"商品已停用"_s; }));
    QVERIFY(f.visible(&f.view->banner()));
    QCOMPARE(f.view->saveButton().label(), u"保存采购单"_s);
    QVERIFY(!f.closed());
}

void TestPurchaseCreateView::fitsAHandheldScreen() {
    // A long supplier name once pushed the warehouse box and the lines' ×
    // off a 360-pixel screen.
    ScriptedHttpServer server;
    PurchaseViewFixture f(server, u"嘉兴禾田粮油进出口贸易有限公司"_s);
    QVERIFY(QTest::qWaitFor([&] { return !f.view->state().loadingOptions(); }));
    f.submit(f.view->searchField().edit(), u"6901"_s);
    QVERIFY(QTest::qWaitFor([&] { return f.view->lineRows().size() == 1; }));
    PurchaseLineRow* row = f.view->lineRows().first();
    f.submit(row->priceField(), u"1234.56"_s);
    QTRY_COMPARE(row->priceField()->text(), u"1234.56"_s);
    // The point (width, 0) is the widget's top right corner, mapped into the navigator's
    // coordinates; a result above 360 would lie off the screen.
    const auto rightEdge = [&](const QWidget* widget) {
        return widget->mapTo(&f.navigator, QPoint(widget->width(), 0)).x();
    };
    QTRY_VERIFY(rightEdge(&f.view->warehouseBox()) <= f.navigator.width());
    QVERIFY(rightEdge(row->findChild<QWidget*>(u"removeLineButton"_s)) <= f.navigator.width());
    // The price is shown whole.
    const QLineEdit* price = row->priceField();
    // The text must be narrower than the field by more than 20 pixels, since the field's width
    // also includes its frame and margins.
    QVERIFY(price->fontMetrics().horizontalAdvance(price->text()) < price->width() - 20);
}

TALLYPORT_TEST(TestPurchaseCreateView)
#include "test_purchase_create_view.moc"

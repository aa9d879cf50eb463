/*
 * Clicks through the product list in a shown Navigator, from a tapped row or the new button,
 * through the form dialog, to the list that reloads after a save and stays as it is after a
 * cancel. The fixture loads a session with one store, scripts the list and the categories, and
 * hands the view to the navigator. Answers and sheets arrive through the event loop, so the tests
 * poll until rows, form or toast are there before they read them.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "modules/products/product_form_state.h"
#include "modules/products/product_manage_view.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/async_list_view.h"
#include "toolkit/button.h"
#include "toolkit/form_dialog.h"
#include "toolkit/navigator.h"
#include "toolkit/toast.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
using F = ProductFormState::Field;
// The rows differ in form: the first has a textual price and no status, the second a numeric price
// and status false. The edit test taps the second and expects 6.00 and a cleared enabled field.
constexpr auto kProducts = R"({"data":{"data":[
    {"id":12,"name":"可乐","barcode":"6901234567892","unit":"罐","retail_price":"3.50","instock":24},
    {"id":13,"name":"薯片","barcode":"6901234567893","retail_price":6,"instock":0,"status":false}],
    "current_page":1,"last_page":1}})";

// The product list of store 3 on a handheld-sized stack.
struct ProductViewFixture : ScreenScopeFixture {
    explicit ProductViewFixture(ScriptedHttpServer& server)
        : ScreenScopeFixture(server.url(u"/api"_s)) {
        // The session needs its store before a form is asked for, because the state opens none
        // without one.
        server.script("GET", "/api/desktop/bootstrap",
                      ScriptedAnswer::json(200, R"({"data":{"stores":[{"id":3,"name":"人民路店"}]}})"));
        testsupport::awaitTask(session.loadBootstrap());
        server.script("GET", "/api/products", ScriptedAnswer::json(200, kProducts));
        server.script("GET", "/api/categories",
                      ScriptedAnswer::json(200, R"({"data":[{"id":1,"name":"饮料"}]})"));
        // setRoot() takes the page over, so the raw pointer is taken before the move. It is valid
        // as long as the navigator keeps the page.
        auto page = std::make_unique<ProductManageView>(scope);
        view = page.get();
        navigator.setRoot(std::move(page));
        navigator.resize(360, 640);
        navigator.show();
        if (!QTest::qWaitForWindowExposed(&navigator))
            qWarning("the product list was not exposed");
    }
    // Null while no sheet is open or when the sheet is not a FormDialog, so polling it shows both
    // opening and closing.
    FormDialog* form() const { return qobject_cast<FormDialog*>(view->openSheet()); }
    // The open form's categories have arrived, so no request outlives the test.
    bool categoriesLoaded() const {
        // The count of 1 matches the one scripted category; scripting more means changing it too.
        auto* combo = form() ? qobject_cast<QComboBox*>(form()->input(F::category)) : nullptr;
        return combo && combo->count() == 1;
    }
    QString toast() const {
        const Toast* toast = Toast::current(&navigator);
        return toast ? toast->message() : QString();
    }
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // list view. The row must be laid out, so wait for Shown::Rows first.
    void tapRow(int row) const {
        QListView* rows = view->list()->listView();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                          rows->visualRect(rows->model()->index(row, 0)).center());
    }

    // Belongs to the derived fixture, so the navigator and its page are destroyed before the scope
    // the view was given.
    Navigator navigator;
    ProductManageView* view = nullptr;
};
} // namespace

class TestProductManageView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void aTappedRowOpensItsProductAndASaveReloads();
    void newProductOpensAnEmptyForm();
};

// Runs once before the first fixture builds a widget, so the theme and the animation switch hold
// for both tests.
void TestProductManageView::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
}

void TestProductManageView::aTappedRowOpensItsProductAndASaveReloads() {
    ScriptedHttpServer server;
    server.script("PUT", "/api/products/13", ScriptedAnswer::json(200, R"({"data":{"id":13}})"));
    ProductViewFixture f(server);
    QTRY_COMPARE(f.view->list()->shown(), AsyncListView::Shown::Rows);
    QCOMPARE(f.view->controller().items().size(), size_t(2));
    QCOMPARE(server.requestCount("GET", "/api/products"), 1);

    f.tapRow(1);
    QTRY_VERIFY(f.form());
    QTRY_VERIFY(f.categoriesLoaded());
    QCOMPARE(f.form()->title(), u"编辑商品"_s);
    QCOMPARE(f.form()->texts().value(F::name), u"薯片"_s);
    // The price 6 is shown with two decimals, and status false reaches the form as the text 0.
    QCOMPARE(f.form()->texts().value(F::retail), u"6.00"_s);
    QCOMPARE(f.form()->texts().value(F::enabled), u"0"_s);

    qobject_cast<QLineEdit*>(f.form()->input(F::retail))->setText(u"6.5"_s);
    QTest::mouseClick(f.form()->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!f.form());
    QTRY_COMPARE(f.toast(), u"商品已更新"_s);
    // The second GET is the reload after the save; the first was counted above.
    QVERIFY(server.waitForRequests("GET", "/api/products", 2));
    QTRY_COMPARE(f.view->list()->shown(), AsyncListView::Shown::Rows);
    // The typed text 6.5 has to arrive as a JSON number, without quotes.
    const QByteArray body = server.requests("PUT", "/api/products/13").constFirst().body;
    QVERIFY2(body.contains(R"("retail_price":6.5)"), body.constData());
}

void TestProductManageView::newProductOpensAnEmptyForm() {
    ScriptedHttpServer server;
    ProductViewFixture f(server);
    QTRY_COMPARE(f.view->list()->shown(), AsyncListView::Shown::Rows);

    QTest::mouseClick(f.view->newButton(), Qt::LeftButton);
    QTRY_VERIFY(f.form());
    QTRY_VERIFY(f.categoriesLoaded());
    QCOMPARE(f.form()->title(), u"新增商品"_s);
    QCOMPARE(f.form()->texts().value(F::name), QString());
    QTest::mouseClick(f.form()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!f.form());
    QCOMPARE(server.requestCount("POST", "/api/products"), 0);
    // Still just the initial load: cancelling does not reload the list.
    QCOMPARE(server.requestCount("GET", "/api/products"), 1);
}

TALLYPORT_TEST(TestProductManageView)
#include "test_product_manage_view.moc"

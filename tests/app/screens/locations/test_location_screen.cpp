/*
 * Drives the location screen the way a clerk does, with mouse clicks, typed keys and a scan, while
 * a scripted HTTP server plays the service with canned JSON. Each test scripts its answers before
 * it builds the fixture, because showing the screen already sets off the first list request. The
 * fixture chooses a warehouse, puts the screen into a navigator and gives the tests the open
 * editor and the current toast. Replies arrive through the event loop, so the tests poll with the
 * QTRY macros after an action that asks the service.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "api/warehouse.h"
#include "controls/pda_empty_state.h"
#include "controls/pda_scan_field.h"
#include "controls/pda_secondary_button.h"
#include "screens/locations/location_delegate.h"
#include "screens/locations/location_screen.h"
#include "state/current_warehouse.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/app_bar.h"
#include "toolkit/async_list_view.h"
#include "toolkit/button.h"
#include "toolkit/elided_label.h"
#include "toolkit/form_dialog.h"
#include "toolkit/navigator.h"
#include "toolkit/toast.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
constexpr auto kListPath = "/api/pda/locations";
constexpr auto kOneLocation = R"({"data":{"items":[
    {"id":41,"warehouse_id":2,"warehouse_name":"人民路店门店仓","code":"A-01-01","barcode":"CK101-A-01-01","name":"饮料区"}]}})";

// The location screen on a handheld-sized stack, in warehouse 2.
struct LocationScreenFixture : ScreenScopeFixture {
    explicit LocationScreenFixture(const QString& baseUrl)
        : ScreenScopeFixture(baseUrl) {
        // The warehouse is chosen before the screen is built, so the screen finds one in place
        // when it first asks for its list.
        if (!testsupport::awaitTask(stores->currentWarehouse().choose(Warehouse{2, u"人民路店门店仓"_s, {}})))
            qWarning("no warehouse was chosen");
        auto page = std::make_unique<LocationScreen>(scope);
        // The raw pointer is taken before the move, since the navigator owns the page from setRoot
        // on.
        screen = page.get();
        navigator.setRoot(std::move(page));
        navigator.resize(360, 640);
        navigator.show();
        if (!QTest::qWaitForWindowExposed(&navigator))
            qWarning("the location screen was not exposed");
    }
    ~LocationScreenFixture() {
        // Lets a list request that is still running finish before the members go; a test may end
        // while a reload is on its way.
        if (!QTest::qWaitFor([this] { return !screen->state().locations().loading(); }, 10000))
            qWarning("the location list was still loading at the end of the test");
    }
    // Null when no sheet is open and also when the open sheet is not a FormDialog, so `!editor()`
    // serves as the check for a closed editor.
    FormDialog* editor() const { return qobject_cast<FormDialog*>(screen->openSheet()); }
    QString toast() const {
        const Toast* toast = Toast::current(&navigator);
        return toast ? toast->message() : QString();
    }

    Navigator navigator;
    LocationScreen* screen = nullptr;
};
} // namespace

class TestLocationScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void anEmptyWarehouseOffersANewLocation();
    void aCardOpensTheEditorAndItsButtonPrints();
    void aRefusedSaveKeepsTheEditorOpenWithWhatWasTyped();
};

void TestLocationScreen::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    // Without animations, sheets and toasts need no running time before the checks look at them.
    Animations::setEnabled(false);
}

void TestLocationScreen::anEmptyWarehouseOffersANewLocation() {
    ScriptedHttpServer server;
    server.script("GET", kListPath, ScriptedAnswer::json(200, R"({"data":{"items":[]}})"));
    LocationScreenFixture f(server.url(u"/api"_s));
    QCOMPARE(f.screen->appBar()->title(), u"库位管理"_s);
    QTRY_COMPARE(f.screen->list().shown(), AsyncListView::Shown::Empty);
    auto* empty = qobject_cast<PdaEmptyState*>(f.screen->list().emptyState());
    QCOMPARE(empty->messageLabel()->text(), u"还没有库位"_s);

    QTest::mouseClick(empty->actionButton(), Qt::LeftButton);
    QTRY_VERIFY(f.editor());
    QCOMPARE(f.editor()->title(), u"新建库位"_s);
    QStringList captions;
    for (const QLineEdit* field : f.editor()->fields())
        captions.append(field->accessibleName());
    QCOMPARE(captions, (QStringList{u"库位编号"_s, u"库位条码（贴在货架上）"_s, u"备注名称（可选）"_s}));
    QCOMPARE(f.editor()->fields().first()->placeholderText(), u"例如 A-01-02"_s);
    // Joining the texts checks the three fields at once: the result is empty only if no field was
    // filled in beforehand.
    QVERIFY(f.editor()->texts().join(QString()).isEmpty());
    QTest::mouseClick(f.editor()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!f.editor());
    QCOMPARE(server.requestCount("POST", kListPath), 0);
}

// The printer button is part of the card but does not open the card: with no
// printer it says so and asks nothing.
void TestLocationScreen::aCardOpensTheEditorAndItsButtonPrints() {
    ScriptedHttpServer server;
    server.script("GET", kListPath, ScriptedAnswer::json(200, kOneLocation));
    LocationScreenFixture f(server.url(u"/api"_s));
    QTRY_COMPARE(f.screen->list().shown(), AsyncListView::Shown::Rows);
    QListView* rows = f.screen->list().listView();
    const QRect card = rows->visualRect(rows->model()->index(0, 0));

    // Both clicks go to the viewport, because visualRect and the button's rectangle are in
    // viewport coordinates and the card is an item of the view, not a widget of its own.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      f.screen->delegate().printButtonRect(card).center());
    QTRY_COMPARE(f.toast(), u"打印机未连接，请先在「打印设置」里连接"_s);
    QVERIFY(!f.screen->openSheet());

    // A quarter of the width left of the centre keeps the click on the card but away from the
    // button: on a card 360 wide starting at x 0, the centre is x 179 and the click lands at x 89.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, card.center() - QPoint(card.width() / 4, 0));
    QTRY_VERIFY(f.editor());
    QCOMPARE(f.editor()->title(), u"编辑库位"_s);
    QCOMPARE(f.editor()->texts(), (QStringList{u"A-01-01"_s, u"CK101-A-01-01"_s, u"饮料区"_s}));
    QTest::mouseClick(f.editor()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!f.editor());
}

void TestLocationScreen::aRefusedSaveKeepsTheEditorOpenWithWhatWasTyped() {
    ScriptedHttpServer server;
    // Two list answers in order: the empty one for the first load, the one with a location for the
    // reload that follows the successful save.
    server.script(
        "GET", kListPath,
        {ScriptedAnswer::json(200, R"({"data":{"items":[]}})"), ScriptedAnswer::json(200, kOneLocation)});
    server.script(
        "POST", kListPath,
        {ScriptedAnswer::json(
             422,
             R"({"message":"条码 KW-7 已绑定其他库位","errors":{"barcode":["条码 KW-7 已绑定其他库位"]}})"),
         ScriptedAnswer::json(201, R"({"data":{"id":42,"warehouse_id":2,"code":"A-01-01"}})")});
    // A 404 from the scan address means the code is bound to nothing, which is what makes the scan
    // open an editor for a new location.
    server.script("GET", "/api/pda/locations/scan", ScriptedAnswer::json(404, R"({"message":"未绑定"})"));
    LocationScreenFixture f(server.url(u"/api"_s));
    QTRY_COMPARE(f.screen->list().shown(), AsyncListView::Shown::Empty);
    f.screen->scanField().submit(u"KW-7"_s);
    QTRY_VERIFY(f.editor());
    QCOMPARE(f.editor()->title(), u"新建库位"_s);
    QLineEdit* number = f.editor()->fields().first();
    // The scanned code also fills the number field, so it is cleared first; otherwise the typed
    // keys would be added to KW-7.
    number->clear();
    QTest::keyClicks(number, u"A-01-01"_s);

    QTest::mouseClick(f.editor()->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(f.toast(), u"条码 KW-7 已绑定其他库位"_s);
    QVERIFY(f.editor());
    // The typed number and the scanned barcode have survived the refusal, so the second press of
    // save can send them again unchanged.
    QCOMPARE(f.editor()->texts(), (QStringList{u"A-01-01"_s, u"KW-7"_s, QString()}));

    QTest::mouseClick(f.editor()->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!f.editor());
    QTRY_COMPARE(f.toast(), u"库位已保存"_s);
    QTRY_COMPARE(f.screen->list().shown(), AsyncListView::Shown::Rows);
    // One refused and one accepted request; a count of 1 would mean that the second press sent
    // nothing.
    QCOMPARE(server.requestCount("POST", kListPath), 2);
}

TALLYPORT_TEST(TestLocationScreen)
#include "test_location_screen.moc"

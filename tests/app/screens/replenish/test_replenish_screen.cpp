/*
 * Exercises the replenishment entry screen through its widgets, found by object name, with a
 * scripted HTTP server in place of the service. A test scripts the server first and then builds
 * the fixture, which chooses warehouse 1 and shows the screen in a navigator. A scan runs from the
 * scan field through the code lookup and the suggestion lookup to a card, and the tests read both
 * the card and the state behind it. The history is opened from the app bar.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "api/warehouse.h"
#include "controls/pda_empty_state.h"
#include "controls/pda_primary_button.h"
#include "controls/pda_scan_field.h"
#include "screens/replenish/replenish_list_screen.h"
#include "screens/replenish/replenish_list_state.h"
#include "screens/replenish/replenish_screen.h"
#include "state/current_warehouse.h"
#include "tokens/theme.h"
#include "toolkit/app_bar.h"
#include "toolkit/async_list_view.h"
#include "toolkit/icon_button.h"
#include "toolkit/navigator.h"
#include "toolkit/number_edit.h"
#include "toolkit/text_label.h"

#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
// The second row has neither request_no nor items_count, so the list has to fall back to "-" and 0
// for it.
constexpr char kRequests[] = R"({"data":{"items":[
    {"id":7,"request_no":"BH20250307-0007","status":"submitted","items_count":3},
    {"id":6,"status":"approved"}],"total":2}})";

// The entry screen on a handheld-sized stack, in warehouse 1.
struct ReplenishScreenFixture : ScreenScopeFixture {
    explicit ReplenishScreenFixture(const QString& baseUrl)
        : ScreenScopeFixture(baseUrl) {
        // The warehouse is chosen before the screen is built, so the first scan already has one to
        // ask about.
        QVERIFY(testsupport::awaitTask(stores->currentWarehouse().choose(Warehouse{1, u"总仓"_s, {}})));
        auto page = std::make_unique<ReplenishScreen>(scope);
        // setRoot takes ownership and leaves page null, so the plain pointer is taken first.
        screen = page.get();
        navigator.setRoot(std::move(page));
        navigator.resize(360, 640);
        navigator.show();
        if (!QTest::qWaitForWindowExposed(&navigator))
            qWarning("the replenishment screen was not exposed");
    }

    // Looks the cards up afresh on each call, because a redraw can put new widgets in their place.
    QList<QWidget*> cards() const { return screen->findChildren<QWidget*>(u"replenishLineCard"_s); }
    // The field of the only card shown.
    NumberEdit* field() const {
        // No card, or more than one, gives null; scan() treats that as not drawn yet and goes on
        // waiting.
        const QList<QWidget*> shown = cards();
        return shown.size() == 1 ? shown.first()->findChild<NumberEdit*>(u"requestQtyField"_s) : nullptr;
    }
    QString figure(const QString& name) const { return cards().first()->findChild<TextLabel*>(name)->text(); }
    // Visibility is asked relative to the navigator, so it doesn't depend on the window itself
    // being shown. A null widget counts as not visible.
    bool visible(const QWidget* widget) const { return widget && widget->isVisibleTo(&navigator); }
    // Scans and waits until the card is drawn again with the new quantity.
    // Each scan comes well after the last, so none is taken for a double read.
    void scan(const QString& qty) {
        now += std::chrono::seconds(5);
        // The clock reads now at the moment it is asked, so time stands still between scans: 5 s
        // past the epoch for the first, 10 s for the second.
        screen->scanField().setClock([this] { return now; });
        screen->scanField().submit(u"6901000000011"_s);
        // The wait ends as soon as the field reads qty, so a repeat scan must expect a different
        // number from the one already shown, such as "7" and then "8".
        QVERIFY(QTest::qWaitFor([&] { return field() && field()->text() == qty; }));
    }

    // As a member it is destroyed before the base fixture, so the page it owns goes before the
    // scope the page was built with.
    Navigator navigator;
    ReplenishScreen* screen = nullptr;
    std::chrono::steady_clock::time_point now;
};

void scriptService(ScriptedHttpServer& server, const QByteArray& suggestion) {
    server.script("POST", "/api/products/by-code",
                  ScriptedAnswer::json(200, R"({"data":{"matched":true,"product":{"id":1,"name":"可乐",)"
                                            R"("spec":"500ml","unit":"瓶","cost_price":2.5}}})"));
    server.script("GET", "/api/pda/replenish/suggest", ScriptedAnswer::json(200, suggestion));
}
} // namespace

class TestReplenishScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aLineShowsItsFiguresAndTakesTypedQuantities_data();
    void aLineShowsItsFiguresAndTakesTypedQuantities();
    void historyListsTheRequestsSent_data();
    void historyListsTheRequestsSent();
};

void TestReplenishScreen::aLineShowsItsFiguresAndTakesTypedQuantities_data() {
    QTest::addColumn<QByteArray>("suggestion");
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("requested");
    QTest::addColumn<bool>("highlighted");
    // A suggestion of 7 becomes the requested quantity; a suggestion of 0 starts the request at 1
    // and is drawn in the muted colour.
    QTest::newRow("short") << QByteArray(R"({"data":{"stock_qty":3,"safety_qty":10,"suggest_qty":7}})")
                           << u"7 瓶"_s << u"7"_s << true;
    QTest::newRow("enough") << QByteArray(R"({"data":{"stock_qty":30,"safety_qty":10,"suggest_qty":0}})")
                            << u"0 瓶"_s << u"1"_s << false;
}

// A repeat scan shows in the field; typing changes the request without
// redrawing the card, and a cleared field leaves the last quantity in force.
void TestReplenishScreen::aLineShowsItsFiguresAndTakesTypedQuantities() {
    QFETCH(QByteArray, suggestion);
    QFETCH(QString, suggested);
    QFETCH(QString, requested);
    QFETCH(bool, highlighted);
    ScriptedHttpServer server;
    scriptService(server, suggestion);
    ReplenishScreenFixture f(server.url(u"/api"_s));
    auto* empty = f.screen->findChild<PdaEmptyState*>(u"noLines"_s);
    QVERIFY(f.visible(empty));
    QCOMPARE(f.screen->submitButton().label(), u"提交补货申请"_s);
    QVERIFY(!f.screen->submitButton().isEnabled());

    f.scan(requested);
    QVERIFY(!f.visible(empty));
    QCOMPARE(f.figure(u"suggestFigure"_s), suggested);
    const QColor colour =
        f.cards().first()->findChild<TextLabel*>(u"suggestFigure"_s)->palette().color(QPalette::WindowText);
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    QCOMPARE(colour, highlighted ? erp.warning : erp.textMuted);
    QCOMPARE(f.field()->suffix(), u"瓶"_s);
    QCOMPARE(f.screen->submitButton().label(), u"提交补货申请（1 项）"_s);
    QVERIFY(f.screen->submitButton().isEnabled());

    f.scan(QString::number(requested.toInt() + 1));
    QCOMPARE(f.screen->findChild<TextLabel*>(u"scanMessage"_s)->text(), u"可乐 数量 +1"_s);

    NumberEdit* field = f.field();
    field->setFocus();
    // The first key replaces the selected text, so the field ends as 12.5 and not as digits added
    // to the old quantity.
    field->selectAll();
    QTest::keyClicks(field, u"12.5"_s);
    QCOMPARE(f.screen->state().lines().first().requestQty, 12.5);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(field->text().isEmpty());
    // A rebuilt card would hold a new field; the same pointer shows that typing left the card in
    // place.
    QCOMPARE(f.field(), field);
    QCOMPARE(f.screen->state().lines().first().requestQty, 12.5);

    // The bin removes the line at once, from the card's own click.
    QTest::mouseClick(f.cards().first()->findChild<IconButton*>(u"removeLineButton"_s), Qt::LeftButton);
    // The button belongs to the card being removed, so the event loop is given time to run before
    // the card has to be gone.
    QVERIFY(QTest::qWaitFor([&] { return f.cards().isEmpty(); }));
    QVERIFY(f.visible(empty));
    QVERIFY(!f.screen->submitButton().isEnabled());
}

void TestReplenishScreen::historyListsTheRequestsSent_data() {
    QTest::addColumn<bool>("answered");
    QTest::newRow("answered") << true;
    QTest::newRow("failed") << false;
}

// A failed load shows the empty list, not an error.
void TestReplenishScreen::historyListsTheRequestsSent() {
    QFETCH(bool, answered);
    ScriptedHttpServer server;
    scriptService(server, "{}");
    server.script("GET", "/api/pda/replenish",
                  answered ? ScriptedAnswer::json(200, kRequests)
                           : ScriptedAnswer::json(500, R"({"message":"服务器内部错误"})"));
    ReplenishScreenFixture f(server.url(u"/api"_s));
    QTest::mouseClick(f.screen->appBar()->findChild<IconButton*>(u"historyButton"_s), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return f.navigator.depth() == 2; }));
    auto* history = qobject_cast<ReplenishListScreen*>(f.navigator.top());
    QVERIFY(history);
    QCOMPARE(history->appBar()->title(), u"补货申请记录"_s);
    // Loading ends on success and on failure alike, so one wait serves both data rows.
    QVERIFY(QTest::qWaitFor([&] { return !history->state().requests().loading(); }));
    QCOMPARE(server.requests("GET", "/api/pda/replenish").first().target,
             QByteArray("/api/pda/replenish?warehouse_id=1"));
    const ReplenishListState::Requests& rows = history->state().requests();
    if (!answered) {
        QCOMPARE(history->list().shown(), AsyncListView::Shown::Empty);
        QCOMPARE(rows.rowCount(), 0);
        return;
    }
    QCOMPARE(history->list().shown(), AsyncListView::Shown::Rows);
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(replenishTitle(rows.at(0)), u"BH20250307-0007"_s);
    QCOMPARE(replenishItemsLine(rows.at(0)), u"3 项"_s);
    QCOMPARE(replenishTitle(rows.at(1)), u"-"_s);
    QCOMPARE(replenishItemsLine(rows.at(1)), u"0 项"_s);
    // The accessible text joins title, item count and status with two spaces, using the same
    // fallbacks as the helpers above.
    QCOMPARE(rows.data(rows.index(1), Qt::AccessibleTextRole).toString(), u"-  0 项  已通过"_s);
}

TALLYPORT_TEST(TestReplenishScreen)
#include "test_replenish_screen.moc"

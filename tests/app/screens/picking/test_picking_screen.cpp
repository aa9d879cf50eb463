/*
 * Follows the picking page as a user would: the empty list of the first filter, a change of
 * filter, a click on the row that appears, the order's page, and the way back. The clicks go to
 * real widgets in a shown window, and the scripted server tells which requests they caused. Pages
 * and answers come in their own time, so each step waits for its outcome before the next one
 * starts.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "controls/pda_empty_state.h"
#include "controls/pda_filter_bar.h"
#include "controls/pda_secondary_button.h"
#include "screens/picking/pick_detail_screen.h"
#include "screens/picking/picking_screen.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/app_bar.h"
#include "toolkit/async_list_view.h"
#include "toolkit/choice_chip.h"
#include "toolkit/elided_label.h"
#include "toolkit/navigator.h"

#include <QListView>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
constexpr auto kPickListPath = "/api/pda/picks";

// The picking screen on a handheld-sized stack.
struct PickingScreenFixture : ScreenScopeFixture {
    explicit PickingScreenFixture(const QString& baseUrl)
        : ScreenScopeFixture(baseUrl) {
        auto page = std::make_unique<PickingScreen>(scope);
        screen = page.get();
        navigator.setRoot(std::move(page));
        navigator.resize(360, 640);
        navigator.show();
        // The row is clicked at its place on the screen, which needs a laid-out window. A
        // constructor cannot fail the test, so it warns instead.
        if (!QTest::qWaitForWindowExposed(&navigator))
            qWarning("the picking screen was not exposed");
    }
    ~PickingScreenFixture() {
        // Going back starts another load at the end of the test. It is waited for here, while the
        // page and the server still exist.
        if (!QTest::qWaitFor([this] { return !screen->state().picks().loading(); }, 10000))
            qWarning("the picking list was still loading at the end of the test");
    }
    bool visible(const QWidget* widget) const { return widget && widget->isVisibleTo(&navigator); }

    Navigator navigator;
    PickingScreen* screen = nullptr;
};
} // namespace

class TestPickingScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void theFilterLoadsItsOrdersAndAnOrderOpensItsPick();
};

void TestPickingScreen::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    // Without animations a click does not meet a page or chip that is still moving.
    Animations::setEnabled(false);
}

void TestPickingScreen::theFilterLoadsItsOrdersAndAnOrderOpensItsPick() {
    ScriptedHttpServer server;
    // Answers are given out in this order: the empty list to the first filter, the one row to the
    // second.
    server.script("GET", kPickListPath,
                  {ScriptedAnswer::json(200, R"({"data":{"items":[]}})"),
                   ScriptedAnswer::json(200, R"({"data":{"items":[
        {"id":9,"pick_no":"JH-9","status":"picking","item_count":2,"created_at":"2025-03-07 08:00:00"}]}})")});
    server.script("GET", "/api/pda/picks/9",
                  ScriptedAnswer::json(200, R"({"data":{"pick_no":"JH-9","status":"picking"}})"));
    PickingScreenFixture f(server.url(u"/api"_s));
    PickingScreen& screen = *f.screen;
    QCOMPARE(screen.appBar()->title(), u"出库拣货"_s);
    QStringList chips;
    for (ChoiceChip* chip : screen.filter().chips())
        chips << chip->text();
    QCOMPARE(chips, (QStringList{u"待拣货"_s, u"拣货中"_s, u"全部"_s}));
    QTRY_VERIFY(!screen.state().picks().loading());

    QCOMPARE(screen.list().shown(), AsyncListView::Shown::Empty);
    auto* empty = qobject_cast<PdaEmptyState*>(screen.list().emptyState());
    QVERIFY(f.visible(empty));
    QCOMPARE(empty->messageLabel()->text(), u"暂无拣货任务"_s);
    QCOMPARE(empty->actionButton()->label(), u"刷新"_s);

    QTest::mouseClick(screen.filter().chips().at(1), Qt::LeftButton);
    // The filter changes at once with the click, while its rows arrive later and have to be waited
    // for.
    QCOMPARE(screen.state().tab(), PickingScreenState::Tab::picking);
    QTRY_COMPARE(screen.list().shown(), AsyncListView::Shown::Rows);
    QVERIFY(server.requests("GET", kPickListPath).last().target.contains("status=picking"));

    QListView* rows = screen.list().listView();
    QCOMPARE(rows->model()->rowCount(), 1);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualRect(rows->model()->index(0, 0)).center());
    QTRY_COMPARE(f.navigator.depth(), 2);
    auto* detail = qobject_cast<PickDetailScreen*>(f.navigator.top());
    QVERIFY(detail);
    // The order's answer holds no id, so this 9 was handed over from the clicked row.
    QCOMPARE(detail->state().pickId(), 9);
    // Leaving while the order is still loading would mix its request with the reload checked next.
    QTRY_VERIFY(!detail->state().loading());
    QVERIFY(f.navigator.back());
    // Three requests: the first filter, the second, and the reload on coming back.
    QTRY_COMPARE(server.requestCount("GET", kPickListPath), 3);
}

TALLYPORT_TEST(TestPickingScreen)
#include "test_picking_screen.moc"

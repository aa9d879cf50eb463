/*
 * Drives the receiving screen in a 360 by 640 window against a scripted HTTP server and checks
 * what a clerk would see and tap. The fixture makes the screen the root of a Navigator and hands
 * out an empty page in place of a receipt, noting the id it was asked for. The test is one
 * continuous session: a refused pending list, the receipts tab, a receipt opened and closed, then
 * the empty placeholder. Its request counts add up from step to step, so a step cannot be moved or
 * dropped alone.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "controls/pda_empty_state.h"
#include "controls/pda_filter_bar.h"
#include "controls/pda_primary_button.h"
#include "controls/pda_secondary_button.h"
#include "screens/receiving/receiving_screen.h"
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
constexpr auto kSourcesPath = "/api/pda/receipts/pending-sources";
constexpr auto kReceiptsPath = "/api/pda/receipts";

// The receiving screen on a handheld-sized stack; a receipt opens an empty page.
struct ReceivingScreenFixture : ScreenScopeFixture {
    explicit ReceivingScreenFixture(const QString& baseUrl)
        : ScreenScopeFixture(baseUrl) {
        // The id is noted when the screen asks for a page, outside the inner factory, so opened
        // lists requests for pages rather than pages built.
        auto page = std::make_unique<ReceivingScreen>(scope, [this](qint64 id) {
            opened << id;
            return PageFactory([] {
                auto detail = std::make_unique<Page>();
                detail->setObjectName(u"receiptPage"_s);
                return detail;
            });
        });
        // Taken before the move below, which leaves page null; from then on the navigator holds
        // the screen.
        screen = page.get();
        navigator.setRoot(std::move(page));
        navigator.resize(360, 640);
        navigator.show();
        if (!QTest::qWaitForWindowExposed(&navigator))
            qWarning("the receiving screen was not exposed");
    }
    ~ReceivingScreenFixture() {
        // Let the last loads arrive before the client goes.
        if (!QTest::qWaitFor([this] { return !loading(); }, 10000))
            qWarning("the receiving lists were still loading at the end of the test");
    }

    bool loading() const {
        return screen->state().sources().loading() || screen->state().receipts().loading();
    }
    // Asks whether the widget would show if the navigator did, so anything on a hidden tab counts
    // as not visible. A null widget does too.
    bool visible(const QWidget* widget) const { return widget && widget->isVisibleTo(&navigator); }
    // Clicks the chip as a finger would: index 0 is the pending tab, 1 the receipts.
    void chooseTab(int index) {
        QTest::mouseClick(screen->findChild<PdaFilterBar*>()->chips().at(index), Qt::LeftButton);
    }

    // As a member it is destroyed before the base class, so the screen goes before the scope it
    // was built on.
    Navigator navigator;
    ReceivingScreen* screen = nullptr;
    QList<qint64> opened;
};
} // namespace

class TestReceivingScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void eachTabShowsItsRowsOrSaysWhyNot();
};

void TestReceivingScreen::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    // Visibility is checked right after a click, with no wait for a transition to end.
    Animations::setEnabled(false);
}

void TestReceivingScreen::eachTabShowsItsRowsOrSaysWhyNot() {
    ScriptedHttpServer server;
    // The first load is refused and the second finds nothing, which gives the error and empty
    // placeholders in one session.
    server.script("GET", kSourcesPath,
                  {ScriptedAnswer::json(403, R"({"message":"无权查看该仓库"})"),
                   ScriptedAnswer::json(200, R"({"data":{"items":[]}})")});
    server.script("GET", kReceiptsPath, ScriptedAnswer::json(200, R"({"data":{"items":[
        {"id":21,"receipt_no":"YS-21","status":"receiving","item_count":3,"total_amount":128.5,
         "created_at":"2024-05-01 10:20:00","source_no":"CG-9"},
        {"id":22,"receipt_no":"YS-22","status":"completed"}],"current_page":1,"last_page":1,"total":2}})"));
    ReceivingScreenFixture f(server.url(u"/api"_s));
    ReceivingScreen& screen = *f.screen;
    QCOMPARE(screen.appBar()->title(), u"库房验收"_s);
    QCOMPARE(screen.findChild<PdaPrimaryButton*>(u"createBlankButton"_s)->label(),
             u"手工新建验收单（无来源单）"_s);
    // The test never calls load itself, so the screen must start both lists.
    QTRY_VERIFY(!f.loading());

    // The pending tab says why it has nothing, with "重试"; not that nothing waits.
    AsyncListView& sources = screen.sourceList();
    QCOMPARE(sources.shown(), AsyncListView::Shown::Error);
    QVERIFY(f.visible(sources.errorState()));
    auto* error = qobject_cast<PdaEmptyState*>(sources.errorState());
    QVERIFY(error);
    QCOMPARE(error->messageLabel()->text(), u"无权查看该仓库"_s);
    QVERIFY(f.visible(error->actionButton()));
    QCOMPARE(error->actionButton()->label(), u"重试"_s);
    QVERIFY(!f.visible(&screen.receiptList()));

    // The other tab shows its rows, without a request.
    const int requests = server.requestCount();
    f.chooseTab(1);
    QVERIFY(f.visible(&screen.receiptList()));
    QVERIFY(!f.visible(&sources));
    QCOMPARE(screen.receiptList().shown(), AsyncListView::Shown::Rows);
    QListView* rows = screen.receiptList().listView();
    QVERIFY(f.visible(rows));
    QCOMPARE(rows->model()->rowCount(), 2);
    QCOMPARE(server.requestCount(), requests);

    // A tapped receipt opens; back on the list both lists load again.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualRect(rows->model()->index(0, 0)).center());
    QTRY_COMPARE(f.navigator.depth(), 2);
    QCOMPARE(f.navigator.top()->objectName(), u"receiptPage"_s);
    QCOMPARE(f.opened, QList<qint64>{21});
    QVERIFY(f.navigator.back());
    QTRY_COMPARE(server.requestCount("GET", kSourcesPath), 2);
    QTRY_COMPARE(server.requestCount("GET", kReceiptsPath), 2);
    // A request is counted when it reaches the server, before its answer is in the list, so the
    // counts alone are not enough.
    QTRY_VERIFY(!f.loading());

    // Now the arrivals loaded and there are none.
    f.chooseTab(0);
    QCOMPARE(sources.shown(), AsyncListView::Shown::Empty);
    auto* empty = qobject_cast<PdaEmptyState*>(sources.emptyState());
    QVERIFY(empty);
    QVERIFY(f.visible(empty));
    QCOMPARE(empty->messageLabel()->text(), u"暂无待验收单据"_s);
    QCOMPARE(empty->actionButton()->label(), u"刷新"_s);

    // "刷新" of the placeholder loads both lists.
    QTest::mouseClick(empty->actionButton(), Qt::LeftButton);
    // The third load of each list: the first showing, the return from the receipt, and this tap.
    QTRY_COMPARE(server.requestCount("GET", kReceiptsPath), 3);
    QTRY_COMPARE(server.requestCount("GET", kSourcesPath), 3);
}

TALLYPORT_TEST(TestReceivingScreen)
#include "test_receiving_screen.moc"

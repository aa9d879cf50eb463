/*
 * Checks the pick detail page through its widgets: labels, icons, visibility, scan field and
 * dialogs, with a scripted server answering its requests. The fixture pushes the page onto a
 * navigator, and the page loads pick 5 by itself, so a test waits for loaded() before it reads a
 * label. One test runs over three statuses to see which controls an open or a finished order
 * shows. The other follows a working order through two scans and then a completion without a
 * network, down to the entry in the offline queue.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "controls/pda_primary_button.h"
#include "controls/pda_scan_field.h"
#include "controls/pda_secondary_button.h"
#include "screens/picking/pick_detail_screen.h"
#include "screens/picking/pick_line_card.h"
#include "toolkit/confirm_dialog.h"
#include "toolkit/icon.h"
#include "toolkit/navigator.h"
#include "util/fire_and_forget.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
QByteArray pickPageJson(const QByteArray& status) {
    return R"({"data":{"id":5,"pick_no":"JH-5","status":")" + status + R"(","items":[
        {"id":11,"product_id":1,"product":{"name":"可乐","unit":"瓶","spec":"500ml"},"required_qty":10,
         "picked_qty":4,"batch_no":"B1","expiry_date":"2026-01-31 00:00:00"},
        {"id":12,"product_id":2,"product":"?","required_qty":3,"picked_qty":3}]}})";
}

// A base of its own, listed first, so that the server is running before ScreenScopeFixture is
// given its address, and outlives it.
struct PickServerHolder {
    ScriptedHttpServer server;
};

// The pick page on a handheld-sized stack, above a plain page it returns to.
struct PickPageFixture : PickServerHolder, ScreenScopeFixture {
    explicit PickPageFixture(const QByteArray& status)
        : ScreenScopeFixture(server.url(u"/api"_s)) {
        server.script("GET", "/api/pda/picks/5", ScriptedAnswer::json(200, pickPageJson(status)));
        navigator.setRoot(std::make_unique<Page>());
        navigator.resize(360, 720);
        navigator.show();
        auto page = std::make_unique<PickDetailScreen>(scope, 5);
        // The navigator takes the page over in the push, so the plain pointer is taken before the
        // move and is good while the page stays on the stack.
        screen = page.get();
        fireAndForget(navigator.push(std::move(page)));
    }
    // The pick is asked for too: not loading alone would also hold for a page that got no pick.
    bool loaded() const { return !screen->state().loading() && screen->state().pick().has_value(); }

    Navigator navigator;
    PickDetailScreen* screen = nullptr;
};
} // namespace

class TestPickDetailScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void thePageFollowsTheStatus_data();
    void thePageFollowsTheStatus();
    void scansShowTheirResultAndAnOfflineCompletionTheStrip();
};

void TestPickDetailScreen::thePageFollowsTheStatus_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("editable");
    QTest::newRow("pending") << QByteArray("pending") << true;
    QTest::newRow("picking") << QByteArray("picking") << true;
    QTest::newRow("completed") << QByteArray("completed") << false;
}

void TestPickDetailScreen::thePageFollowsTheStatus() {
    QFETCH(QByteArray, status);
    QFETCH(bool, editable);
    PickPageFixture f(status);
    QTRY_VERIFY(f.loaded());

    QCOMPARE(f.screen->accessibleName(), u"JH-5"_s);
    const auto& cards = f.screen->cards();
    QCOMPARE(cards.size(), std::size_t(2));
    QCOMPARE(cards[0]->accessibleName(), u"可乐"_s);
    QCOMPARE(cards[1]->accessibleName(), u"商品#2"_s);
    QCOMPARE(cards[0]->requiredLabel()->text(), u"应拣 10 瓶"_s);
    QCOMPARE(cards[0]->pickedLabel()->text(), u"已拣 4"_s);
    QCOMPARE(cards[0]->findChild<QLabel*>(u"lineBatch"_s)->text(), u"批次 B1 · 效期 2026-01-31"_s);
    // isVisibleTo asks whether the widget would show within the page, so the answer does not hang
    // on the window being exposed.
    QVERIFY(!cards[0]->doneIcon()->isVisibleTo(f.screen));
    QVERIFY(cards[1]->doneIcon()->isVisibleTo(f.screen));
    QVERIFY(!cards[1]->findChild<QLabel*>(u"lineBatch"_s)->isVisibleTo(f.screen));

    QCOMPARE(f.screen->scanPanel()->isVisibleTo(f.screen), editable);
    QCOMPARE(f.screen->bottomBar()->isVisibleTo(f.screen), editable);
    QCOMPARE(cards[0]->editButton()->isVisibleTo(f.screen), editable);
    QVERIFY(!f.screen->findChild<QWidget*>(u"offlineBanner"_s)->isVisibleTo(f.screen));
    if (editable)
        QCOMPARE(f.screen->scanField()->hint(), u"扫描商品条码 / 箱码核对"_s);
}

void TestPickDetailScreen::scansShowTheirResultAndAnOfflineCompletionTheStrip() {
    PickPageFixture f("picking");
    // The one answer serves both scans and says 4 picked each time; the screen has to add the
    // cartons up itself.
    f.server.script("POST", "/api/pda/picks/5/scan",
                    ScriptedAnswer::json(200,
                                         R"({"data":{"item_id":11,"product_name":"可乐","required_qty":10,)"
                                         R"("picked_qty":4,"remain_qty":6,"box_inner":4}})"));
    QTRY_VERIFY(f.loaded());
    QVERIFY(!f.screen->scanResult()->isVisibleTo(f.screen));

    // Two codes typed in a row, the second while the first is being asked about.
    f.screen->scanField()->submit(u"16901000000018"_s);
    f.screen->scanField()->submit(u"6901000000011"_s);
    QTRY_COMPARE(f.server.requestCount("POST", "/api/pda/picks/5/scan"), 2);
    // Two requests received does not mean two answers handled, hence the second wait.
    QTRY_VERIFY(!f.screen->state().scanning());
    QVERIFY(f.screen->scanResult()->isVisibleTo(f.screen));
    // Both cartons count: 4 + 4, then the 2 left.
    QCOMPARE(f.screen->scanResult()->text(), u"可乐：应拣 10，已拣 10，还剩 0（箱码：1箱=4）"_s);
    QCOMPARE(f.screen->cards()[0]->pickedLabel()->text(), u"已拣 10"_s);

    // The scripted server does not listen here, so completing ends in a network failure and not in
    // a refusal.
    f.api.setBaseUrl(u"http://127.0.0.1:9/api"_s);
    QTest::mouseClick(f.screen->completeButton(), Qt::LeftButton);
    ConfirmDialog* question = nullptr;
    // The dialog opens some time after the click. The lambda leaves its pointer in question, which
    // is not null once this passes.
    QVERIFY(QTest::qWaitFor([&] {
        question = f.navigator.top()->findChild<ConfirmDialog*>();
        return question && question->isOpen();
    }));
    QTest::mouseClick(question->confirmButton(), Qt::LeftButton);
    auto* banner = f.screen->findChild<QWidget*>(u"offlineBanner"_s);
    // Longer than the usual five seconds, to leave time for the connection to fail.
    QTRY_VERIFY_WITH_TIMEOUT(banner->isVisibleTo(f.screen), 20000);
    QCOMPARE(banner->accessibleName(), u"已离线保存，尚未出库 · 联网后自动扣减库存，请勿重复提交"_s);
    // Saved offline is not finished: the order keeps its controls, and the completion waits as one
    // queue entry.
    QVERIFY(f.screen->bottomBar()->isVisibleTo(f.screen));
    QVERIFY(f.screen->scanPanel()->isVisibleTo(f.screen));
    QCOMPARE(f.stores->offlineQueue().pendingCount(), 1);
}

TALLYPORT_TEST(TestPickDetailScreen)
#include "test_pick_detail_screen.moc"

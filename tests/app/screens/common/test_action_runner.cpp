#include "await_task.h"
#include "scripted_http_server.h"
#include "scripted_screen_host.h"
#include "test_registry.h"

#include "api/api_client.h"
#include "screens/common/action_runner.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;

namespace {
// What a save got to, kept outside the state, which may be gone by then.
struct SaveTrace {
    bool started = false;
    bool guardPassed = false;
    bool done = false;
};

// The smallest screen state: one runner and one action that saves through the
// real client. Its redraw callback touches the state's own memory, so a
// runner that called it after the state was deleted is caught by the sanitizer.
class ProbeState : public QObject {
public:
    ProbeState(ScreenHost& host, int* redrawsSeen)
        : m_redrawsSeen(redrawsSeen)
        , m_saving(std::make_unique<ActionRunner>(*this, host, [this] {
            ++m_redraws;
            ++*m_redrawsSeen;
        })) {}

    ActionRunner& saving() { return *m_saving; }
    // Destroys the runner while its owner lives, as a state's member goes
    // before the state's QPointers clear.
    void dropRunner() { m_saving.reset(); }
    int redraws() const { return m_redraws; }

    QCoro::Task<void> save(ErpApiClient& api, SaveTrace* trace) {
        std::optional<ScreenAction> action = m_saving->start();
        if (!action) {
            trace->done = true;
            co_return;
        }
        trace->started = true;
        const ApiResult<Json> answer = co_await api.post(u"/pda/save"_s);
        if (action->succeeded(answer))
            trace->guardPassed = true;
        trace->done = true;
    }

private:
    int m_redraws = 0;
    int* m_redrawsSeen;
    std::unique_ptr<ActionRunner> m_saving;
};

QString toastOf(const testsupport::ScriptedScreenHost& host) {
    return host.toasts.isEmpty() ? QString() : host.toasts.last().second;
}
} // namespace

class TestActionRunner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aSecondTapWhileBusyIsRefused();
    void finishingEarlyStillLetsTheActionSpeak();
    void theFailureText_data();
    void theFailureText();
    void nothingIsTouchedOnceTheScreenIsGone_data();
    void nothingIsTouchedOnceTheScreenIsGone();
};

void TestActionRunner::aSecondTapWhileBusyIsRefused() {
    testsupport::ScriptedScreenHost host;
    int redraws = 0;
    ProbeState state(host, &redraws);
    ActionRunner& runner = state.saving();
    QVERIFY(!runner.busy());

    std::optional<ScreenAction> first = runner.start();
    QVERIFY(first);
    QVERIFY(runner.busy());
    QCOMPARE(redraws, 1);
    QVERIFY(!runner.start());
    QVERIFY(!runner.start());
    QCOMPARE(redraws, 1);

    // Moved along with the coroutine's locals: still one action, freed once.
    std::optional<ScreenAction> moved(std::move(*first));
    first.reset();
    QVERIFY(runner.busy());
    QCOMPARE(redraws, 1);
    moved.reset();
    QVERIFY(!runner.busy());
    QCOMPARE(redraws, 2);

    // Over a real request: a tap during the wait starts nothing.
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/pda/save", ScriptedAnswer::json(200, "{}").after(200ms));
    ErpApiClient api(server.url(u"/api"_s));
    SaveTrace running;
    SaveTrace secondTap;
    auto saving = state.save(api, &running);
    QVERIFY(server.waitForRequests(1));
    awaitTask(state.save(api, &secondTap));
    QVERIFY(!secondTap.started);
    QTRY_VERIFY(running.done);
    QVERIFY(running.guardPassed);
    QCOMPARE(server.requestCount(), 1);
    QVERIFY(!runner.busy());
    QCOMPARE(redraws, 4);
    QVERIFY(host.toasts.isEmpty());
}

// Regression: finish() also cut the action off from its screen, so what an
// action said after freeing the button early (a login's refusal) was dropped.
void TestActionRunner::finishingEarlyStillLetsTheActionSpeak() {
    testsupport::ScriptedScreenHost host;
    int redraws = 0;
    ProbeState state(host, &redraws);
    std::optional<ScreenAction> action = state.saving().start();
    action->finish();
    QVERIFY(!state.saving().busy());
    QCOMPARE(redraws, 2);
    QVERIFY(action->shown());
    action->fail(u"账号或密码错误"_s);
    QCOMPARE(toastOf(host), u"账号或密码错误"_s);
    QCOMPARE(host.toasts.last().first, ToastKind::error);

    // The runner is free for the next tap; the early-finished action no longer holds it.
    std::optional<ScreenAction> next = state.saving().start();
    QVERIFY(next);
    action.reset();
    QVERIFY(state.saving().busy());
    next.reset();
    QVERIFY(!state.saving().busy());
}

void TestActionRunner::theFailureText_data() {
    QTest::addColumn<int>("status"); // 0: nobody listens
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("toast"); // empty: succeeded, nothing said
    QTest::newRow("success") << 200 << QByteArray(R"({"data":{}})") << QString();
    QTest::newRow("422: the first field's first message")
        << 422
        << QByteArray(R"({"message":"填写内容有误","errors":{"reason":["请填写报损原因","太短"],)"
                      R"("items":["至少一项"]}})")
        << u"请填写报损原因"_s;
    // Regression: a first field listed without a message hid the one that explains.
    QTest::newRow("422: a first field without message")
        << 422 << QByteArray(R"({"message":"数据有误","errors":{"name":[],"code":["  ","编码已存在"]}})")
        << u"编码已存在"_s;
    QTest::newRow("422 without fields") << 422 << QByteArray(R"({"message":"库存不足"})") << u"库存不足"_s;
    QTest::newRow("403: the service's message")
        << 403 << QByteArray(R"({"message":"无权访问该门店的数据"})") << u"无权访问该门店的数据"_s;
    QTest::newRow("500: the user message")
        << 500 << QByteArray(R"({"message":"SQLSTATE[HY000]"})") << u"服务暂时不可用，请稍后重试"_s;
    QTest::newRow("no service") << 0 << QByteArray() << u"网络连接失败，请检查网络后重试"_s;
}

void TestActionRunner::theFailureText() {
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, toast);
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/pda/save", ScriptedAnswer::json(status, answer));
    // Port 9 (discard) has no listener here: the connection is refused.
    ErpApiClient api(status == 0 ? u"http://127.0.0.1:9/api"_s : server.url(u"/api"_s));
    testsupport::ScriptedScreenHost host;
    int redraws = 0;
    ProbeState state(host, &redraws);
    SaveTrace trace;
    awaitTask(state.save(api, &trace));
    QCOMPARE(trace.guardPassed, toast.isEmpty());
    QCOMPARE(toastOf(host), toast);
    if (!toast.isEmpty()) {
        QCOMPARE(host.toasts.size(), 1);
        QCOMPARE(host.toasts.first().first, ToastKind::error);
    }
    QVERIFY(!state.saving().busy());
}

void TestActionRunner::nothingIsTouchedOnceTheScreenIsGone_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("the page was closed") << u"closed"_s;
    QTest::newRow("the state was deleted") << u"deleted"_s;
    QTest::newRow("the runner went before its state") << u"runner gone"_s;
}

// The answer arrives after the screen went away: a refusal is not said, the
// code after the guard does not run, and the runner's redraw is not called on
// a state that no longer exists.
void TestActionRunner::nothingIsTouchedOnceTheScreenIsGone() {
    QFETCH(QString, how);
    testsupport::ScriptedHttpServer server;
    server.script(
        "POST", "/api/pda/save",
        ScriptedAnswer::json(422, R"({"message":"填写内容有误","errors":{"reason":["请填写原因"]}})")
            .after(300ms));
    ErpApiClient api(server.url(u"/api"_s));
    testsupport::ScriptedScreenHost host;
    int redraws = 0;
    auto state = std::make_unique<ProbeState>(host, &redraws);
    SaveTrace trace;
    auto saving = state->save(api, &trace);
    QVERIFY(trace.started);
    QVERIFY(server.waitForRequests(1));
    QCOMPARE(redraws, 1);

    if (how == u"closed"_s)
        host.shown = false;
    else if (how == u"deleted"_s)
        state.reset();
    else
        state->dropRunner();
    QTRY_VERIFY(trace.done);

    QVERIFY(!trace.guardPassed);
    QVERIFY(host.toasts.isEmpty());
    if (how == u"closed"_s) {
        // The state still exists: its runner is free and redrawn as such.
        QVERIFY(!state->saving().busy());
        QCOMPARE(redraws, 2);
    } else {
        QCOMPARE(redraws, 1);
    }
}

TALLYPORT_GUILESS_TEST(TestActionRunner)
#include "test_action_runner.moc"

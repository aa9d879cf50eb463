/*
 * Checks withTimeout, which gives the result of a task as an optional: the value if the task ends
 * in time, nothing if the limit passes first. Tasks with a known delay run against longer and
 * shorter limits.
 */
#include "await_task.h"
#include "test_registry.h"
#include "util/task_timeout.h"

#include <QCoroTimer>
#include <QTest>

using namespace std::chrono_literals;

namespace {
QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value, bool* finished = nullptr) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    // The flag goes up after the wait, so it shows whether the task got past its delay.
    if (finished)
        *finished = true;
    co_return value;
}

QCoro::Task<int> immediately(int value) {
    co_return value;
}
} // namespace

class TestTaskTimeout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void givesTheResultOfATaskThatEndsInTime();
    void givesTheResultOfATaskThatAlreadyEnded();
    void givesNothingWhenTimeRunsOutAndDropsTheLateResult();
};

void TestTaskTimeout::givesTheResultOfATaskThatEndsInTime() {
    const auto result = testsupport::awaitTask(withTimeout(valueAfter(10ms, 7), 5s));
    QCOMPARE(result, std::optional<int>(7));
}

void TestTaskTimeout::givesTheResultOfATaskThatAlreadyEnded() {
    QCOMPARE(testsupport::awaitTask(withTimeout(immediately(3), 1s)), std::optional<int>(3));
}

void TestTaskTimeout::givesNothingWhenTimeRunsOutAndDropsTheLateResult() {
    bool lateTaskFinished = false;
    // The limit of 20 ms passes long before the 200 ms delay. The task is not cancelled and later
    // writes to lateTaskFinished, so this local must stay alive until then, which the last check
    // ensures by waiting.
    const auto result = testsupport::awaitTask(withTimeout(valueAfter(200ms, 9, &lateTaskFinished), 20ms));
    QCOMPARE(result, std::nullopt);
    QVERIFY(!lateTaskFinished);
    // The slow task still runs to its end without touching anything that is gone.
    QTRY_VERIFY(lateTaskFinished);
}

TALLYPORT_GUILESS_TEST(TestTaskTimeout)
#include "test_task_timeout.moc"

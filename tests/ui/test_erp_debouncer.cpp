/*
 * Exercises a debouncer with short real delays. Actions handed to run() wait on a timer, so the
 * tests use QTRY macros to keep the event loop turning until a result appears. isPending() is read
 * before and after to tell a waiting action from one that has run or been dropped.
 */
#include "components/feedback_utils.h"
#include "test_registry.h"

#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

class TestErpDebouncer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void waitsThreeHundredMillisecondsByDefault();
    void runsOnlyTheLastOfABurst();
    void cancelForgetsThePendingAction();
    void anActionMayStartTheNextRound();
};

void TestErpDebouncer::waitsThreeHundredMillisecondsByDefault() {
    const ErpDebouncer debouncer;
    QCOMPARE(debouncer.delay(), 300ms);
}

void TestErpDebouncer::runsOnlyTheLastOfABurst() {
    ErpDebouncer debouncer(20ms);
    QStringList ran;
    debouncer.run([&] { ran << QStringLiteral("first"); });
    debouncer.run([&] { ran << QStringLiteral("second"); });
    debouncer.run([&] { ran << QStringLiteral("third"); });
    QVERIFY(debouncer.isPending());
    // Earlier actions, had they survived, would have been due before the last one.
    QTRY_COMPARE(ran, QStringList{QStringLiteral("third")});
    QVERIFY(!debouncer.isPending());
}

void TestErpDebouncer::cancelForgetsThePendingAction() {
    ErpDebouncer debouncer(20ms);
    bool cancelledRan = false;
    debouncer.run([&] { cancelledRan = true; });
    debouncer.cancel();
    QVERIFY(!debouncer.isPending());
    // A later timer of the same length fires after the cancelled one would have.
    bool laterFired = false;
    // Waiting 40 ms, twice the debounce delay, gives a wrongly surviving action time to run before
    // the flag is checked.
    QTimer::singleShot(40ms, this, [&] { laterFired = true; });
    QTRY_VERIFY(laterFired);
    QVERIFY(!cancelledRan);
}

void TestErpDebouncer::anActionMayStartTheNextRound() {
    ErpDebouncer debouncer(10ms);
    int rounds = 0;
    // The lambda refers to itself, so it needs a named std::function that outlives the rounds.
    // Calls 1 and 2 schedule another round; call 3 does not, which leaves nothing pending.
    std::function<void()> again = [&] {
        if (++rounds < 3)
            debouncer.run(again);
    };
    debouncer.run(again);
    QTRY_COMPARE(rounds, 3);
    QVERIFY(!debouncer.isPending());
}

TALLYPORT_GUILESS_TEST(TestErpDebouncer)
#include "test_erp_debouncer.moc"

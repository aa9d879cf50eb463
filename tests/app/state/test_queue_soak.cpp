// Many operations of the terminal's offline work (the queue's kinds and the
// count upload) under faults and outages, against the real development
// service: each ends booked exactly once, or not booked and in front of the
// clerk. The benchmark runs the same soak a thousand times over.
#include "queue_soak.h"
#include "test_registry.h"

#include <QTest>

class TestQueueSoak : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyOperationIsBookedOnceOrVisiblyGivenUp();
};

void TestQueueSoak::everyOperationIsBookedOnceOrVisiblyGivenUp() {
    // Every fault once on each of the four kinds of operation.
    testsupport::QueueSoakOptions options;
    options.operations = 36;
    const testsupport::QueueSoakTally tally = testsupport::runQueueSoak(options);
    qInfo().noquote() << tally.report();

    QCOMPARE(tally.problemCount(), 0);
    QCOMPARE(tally.appliedOnce + tally.visiblyNotApplied + tally.visiblyToCheck, tally.operations);
    // The faults did their work: some went through only by replay, some were refused.
    QVERIFY(tally.appliedAfterReplay > 0);
    QVERIFY(tally.visiblyNotApplied > 0);
    QVERIFY(tally.appliedOnce > tally.operations / 3);
}

TALLYPORT_GUILESS_TEST(TestQueueSoak)
#include "test_queue_soak.moc"

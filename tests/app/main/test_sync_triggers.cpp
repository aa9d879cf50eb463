/*
 * Checks when the root stores send work that was left waiting while offline. The usual path is to
 * queue work with the network reported as "none", start the stores, have the server accept
 * uploads, note the request count, and then fire one trigger and poll the pending counts down to
 * 0. The steps have to stay in that order, because only requests past the noted count are looked
 * at, which leaves out whatever the setup itself sent to the same server.
 */
#include "root_stores_fixture.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
// The first upload among the requests after the first `skip`. (Each store
// reads its database before sending, so which one reaches the service first
// says nothing about which was started first.)
QByteArray firstUpload(const ScriptedHttpServer& server, int skip) {
    // An upload is a request under /api/pda/ or any PUT; other requests, such as plain reads, are
    // passed over and may happen at any time.
    for (const auto& request : server.requests().mid(skip))
        if (request.path.startsWith("/api/pda/") || request.method == "PUT")
            return request.path;
    // An empty path stands for "no upload", which is what the tests compare with QByteArray().
    return {};
}
} // namespace

class TestSyncTriggers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void workLeftByAnEarlierRunIsCountedAtStart();
    void regainingTheNetworkUploadsBothStores_data();
    void regainingTheNetworkUploadsBothStores();
    void resumingUploadsBothStores();
    void anEventWithAnEmptyQueueLeavesTheQueueAlone();
    void aTriggerDuringAFlushStartsNothingNew();
};

void TestSyncTriggers::workLeftByAnEarlierRunIsCountedAtStart() {
    ScriptedHttpServer server;
    RootStoresFixture earlier(server.url(u"/api"_s));
    earlier.leaveACountWaiting(server);
    earlier.leaveAnOperationWaiting();
    // The first stores must be gone before the second fixture opens the same home directory, or
    // two live sets of stores would work on one database.
    earlier.stores.reset();
    testsupport::drainChannels(earlier.engine.messenger());

    // The next start, offline: nothing was enqueued or replayed yet, but the counters say what waits.
    RootStoresFixture next(server.url(u"/api"_s), earlier.engine.homeDir());
    // Assigned before start(), so the stores already start offline; setKinds() is for changes
    // while they run.
    next.engine.reachability().kinds = {u"none"_s};
    // Still 0 although an operation waits: the count is filled in by start(), not by building the
    // stores.
    QCOMPARE(next.stores->offlineQueue().pendingCount(), 0);
    awaitTask(next.stores->start());
    QCOMPARE(next.stores->stocktake().pendingCount(), 1);
    QCOMPARE(next.stores->offlineQueue().pendingCount(), 1);
}

void TestSyncTriggers::regainingTheNetworkUploadsBothStores_data() {
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("wifi") << QStringList{u"wifi"_s};
    // One usable kind is enough, so a "none" in the list must not make the whole list count as
    // offline.
    QTest::newRow("none beside wifi") << QStringList{u"none"_s, u"wifi"_s};
    QTest::newRow("ethernet") << QStringList{u"ethernet"_s};
}

void TestSyncTriggers::regainingTheNetworkUploadsBothStores() {
    QFETCH(QStringList, kinds);
    ScriptedHttpServer server;
    RootStoresFixture f(server.url(u"/api"_s));
    f.engine.reachability().kinds = {u"none"_s};
    f.leaveACountWaiting(server);
    f.leaveAnOperationWaiting();
    awaitTask(f.stores->start());
    RootStoresFixture::acceptUploads(server);
    const int before = server.requestCount();

    // Offline to offline is no regained network. An upload that must not happen cannot be polled
    // for, so the test gives it 50 ms to show up.
    f.engine.reachability().setKinds({u"none"_s});
    QTest::qWait(50);
    QCOMPARE(firstUpload(server, before), QByteArray());
    f.engine.reachability().setKinds(kinds);
    QTRY_COMPARE(f.stores->offlineQueue().pendingCount(), 0);
    QTRY_COMPARE(f.stores->stocktake().pendingCount(), 0);
}

void TestSyncTriggers::resumingUploadsBothStores() {
    ScriptedHttpServer server;
    RootStoresFixture f(server.url(u"/api"_s));
    f.engine.reachability().kinds = {u"none"_s};
    f.leaveACountWaiting(server);
    f.leaveAnOperationWaiting();
    awaitTask(f.stores->start());
    RootStoresFixture::acceptUploads(server);
    const int before = server.requestCount();

    f.stores->onApplicationStateChanged(Qt::ApplicationHidden);
    QTest::qWait(50);
    QCOMPARE(firstUpload(server, before), QByteArray());
    // The reported network is still "none" here, so the emptied queues show that coming to the
    // foreground uploads by itself, without waiting for a network change.
    f.stores->onApplicationStateChanged(Qt::ApplicationActive);
    QTRY_COMPARE(f.stores->offlineQueue().pendingCount(), 0);
    QTRY_COMPARE(f.stores->stocktake().pendingCount(), 0);
}

void TestSyncTriggers::anEventWithAnEmptyQueueLeavesTheQueueAlone() {
    ScriptedHttpServer server;
    RootStoresFixture f(server.url(u"/api"_s));
    f.engine.reachability().kinds = {u"none"_s};
    f.leaveACountWaiting(server);
    awaitTask(f.stores->start());
    RootStoresFixture::acceptUploads(server);
    const int before = server.requestCount();
    f.engine.reachability().setKinds({u"wifi"_s});
    // Once the count is through, the network event has done its work, and the requests can be
    // searched for operations, which go to /api/pda/ paths.
    QTRY_COMPARE(f.stores->stocktake().pendingCount(), 0);
    for (const auto& request : server.requests().mid(before))
        QVERIFY2(!request.path.startsWith("/api/pda/"), request.path.constData());
}

void TestSyncTriggers::aTriggerDuringAFlushStartsNothingNew() {
    ScriptedHttpServer server;
    RootStoresFixture f(server.url(u"/api"_s));
    f.engine.reachability().kinds = {u"none"_s};
    f.leaveAnOperationWaiting();
    awaitTask(f.stores->start());
    // The answer is held back for 400 ms to keep the flush open while the other triggers fire.
    server.script("POST", "/api/pda/receipts/5/complete",
                  ScriptedAnswer::json(200, "{}").after(std::chrono::milliseconds(400)));

    f.engine.reachability().setKinds({u"wifi"_s});
    // Waits until the upload has reached the server; without this the next events could come
    // before the flush began and prove nothing.
    QVERIFY(server.waitForRequests("POST", "/api/pda/receipts/5/complete", 1));
    // The network flickers and the terminal comes back to the foreground meanwhile.
    f.engine.reachability().setKinds({u"none"_s});
    f.engine.reachability().setKinds({u"mobile"_s});
    f.stores->onApplicationStateChanged(Qt::ApplicationInactive);
    f.stores->onApplicationStateChanged(Qt::ApplicationActive);
    QTRY_COMPARE(f.stores->offlineQueue().pendingCount(), 0);
    // The queue is empty by now, so a second flush sending the same operation again would show as
    // a count of 2.
    QCOMPARE(server.requestCount("POST", "/api/pda/receipts/5/complete"), 1);
}

TALLYPORT_TEST(TestSyncTriggers)
#include "test_sync_triggers.moc"

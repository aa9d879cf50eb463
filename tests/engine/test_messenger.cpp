/*
 * Exercises the messenger's two kinds of traffic: method calls that answer through a PendingReply,
 * and event channels with listeners. Each test builds its own Messenger, so no channel, handler or
 * listener carries over between tests. Replies and events are expected through the event loop, so
 * tests act first, then spin the loop with a spy, QTRY_COMPARE or qWait before checking results.
 * Stream start and stop callbacks are instead checked immediately after the call that triggers
 * them.
 */
#include "test_registry.h"
#include <engine/messenger.h>

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;
using engine::Messenger;
using engine::MethodReply;

namespace {
// Waits for a pending reply and returns what it delivered.
MethodReply waitForReply(engine::PendingReply* pending) {
    // The spy sees only emissions made after it is attached, so a reply delivered before this
    // point would be missed and end in the fatal timeout.
    QSignalSpy spy(pending, &engine::PendingReply::finished);
    if (!spy.wait(5000))
        qFatal("no reply");
    return spy.first().first().value<MethodReply>();
}
} // namespace

// Qt Test runs the private slots as test functions. Q_OBJECT in a .cpp file is why the generated
// moc file is included at the end.
class TestMessenger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void repliesArriveAfterTheCallReturns_data();
    void repliesArriveAfterTheCallReturns();
    void unknownChannelAnswersNotImplemented();
    void replyFromAWorkerThreadArrivesOnTheUiThread();
    void eventsReachEveryListenerAndErrorsTheirOwnCallback();
    void firstListenerStartsAndLastListenerStopsTheStream();
    void listenerDestroyedWhileEventsFlowIsSkipped();
    void listenerMayCancelItselfFromItsCallback();
};

// Qt Test calls this before the test of the same name and runs that test once per row.
void TestMessenger::repliesArriveAfterTheCallReturns_data() {
    QTest::addColumn<bool>("fails");
    QTest::newRow("value") << false;
    QTest::newRow("error") << true;
}

void TestMessenger::repliesArriveAfterTheCallReturns() {
    QFETCH(bool, fails);
    Messenger messenger;
    messenger.setMethodHandler(u"svc"_s,
                               [fails](const QString& method, const QVariant& args, engine::ReplyFn reply) {
                                   // Answers synchronously: the caller must still get the answer through the
                                   // event loop.
                                   if (fails)
                                       reply(MethodReply::failure(u"boom"_s, u"failed %1"_s.arg(method)));
                                   else
                                       reply(MethodReply::success(args.toMap().value(u"x"_s).toInt() * 2));
                               });
    auto* pending = messenger.invokeMethod(u"svc"_s, u"double"_s, QVariantMap{{u"x"_s, 21}});
    QSignalSpy spy(pending, &engine::PendingReply::finished);
    // The handler has already replied by now. Had the signal fired inside invokeMethod, this spy
    // would have missed it and the wait below would time out.
    QCOMPARE(spy.count(), 0);
    QVERIFY(spy.wait(2000));
    const auto reply = spy.first().first().value<MethodReply>();
    QCOMPARE(reply.isError(), fails);
    if (fails) {
        QCOMPARE(reply.error().code, u"boom"_s);
        QCOMPARE(reply.error().message, u"failed double"_s);
    } else {
        QCOMPARE(reply.value().toInt(), 42);
    }
}

void TestMessenger::unknownChannelAnswersNotImplemented() {
    Messenger messenger;
    const auto reply = waitForReply(messenger.invokeMethod(u"nobody/here"_s, u"anything"_s));
    QVERIFY(reply.isError());
    QCOMPARE(reply.error().code, u"notImplemented"_s);
}

void TestMessenger::replyFromAWorkerThreadArrivesOnTheUiThread() {
    Messenger messenger;
    // Lives outside the handler because the thread must outlast the handler's return.
    std::unique_ptr<QThread> worker;
    messenger.setMethodHandler(u"svc"_s, [&worker](const QString&, const QVariant&, engine::ReplyFn reply) {
        worker.reset(QThread::create([reply] { reply(MethodReply::success(u"from worker"_s)); }));
        worker->start();
    });
    auto* pending = messenger.invokeMethod(u"svc"_s, u"m"_s);
    QThread* deliveredOn = nullptr;
    connect(pending, &engine::PendingReply::finished, this, [&] { deliveredOn = QThread::currentThread(); });
    const auto reply = waitForReply(pending);
    // The reply can arrive before the thread has finished, and destroying a running QThread aborts
    // the process.
    worker->wait();
    QCOMPARE(reply.value().toString(), u"from worker"_s);
    QCOMPARE(deliveredOn, QThread::currentThread());
}

void TestMessenger::eventsReachEveryListenerAndErrorsTheirOwnCallback() {
    Messenger messenger;
    QObject a, b;
    QVariantList seenA, seenB;
    QStringList errors;
    messenger.listen(
        u"ev"_s, &a, [&](const QVariant& e) { seenA << e; },
        [&](const engine::ChannelError& e) { errors << e.code; });
    messenger.listen(u"ev"_s, &b, [&](const QVariant& e) { seenB << e; });
    messenger.sendEvent(u"ev"_s, 1);
    messenger.sendEventError(u"ev"_s, u"bad"_s, u"went wrong"_s);
    // Must reach neither listener: a 99 in either list would mean channels leak into each other.
    messenger.sendEvent(u"other"_s, 99);
    messenger.sendEvent(u"ev"_s, 2);
    // Only seenA is polled; the checks after it expect b's events and the error to have arrived by
    // then.
    QTRY_COMPARE(seenA.size(), 2);
    QCOMPARE(seenA, (QVariantList{1, 2}));
    QCOMPARE(seenB, (QVariantList{1, 2}));
    QCOMPARE(errors, QStringList{u"bad"_s});
}

void TestMessenger::firstListenerStartsAndLastListenerStopsTheStream() {
    Messenger messenger;
    int listens = 0, cancels = 0;
    messenger.setEventStreamHandler(u"ev"_s, {[&](const QVariant&) { ++listens; },
                                              [&] {
                                                  ++cancels;
                                              }});
    QObject a, b;
    const int idA = messenger.listen(u"ev"_s, &a, [](const QVariant&) {});
    const int idB = messenger.listen(u"ev"_s, &b, [](const QVariant&) {});
    QCOMPARE(listens, 1);
    messenger.cancelListening(idA);
    // If the repeat counted again, b's registration would be lost: listenerCount would be 0 and
    // cancels already 1.
    messenger.cancelListening(idA); // twice is harmless
    QCOMPARE(cancels, 0);
    QCOMPARE(messenger.listenerCount(u"ev"_s), 1);
    messenger.cancelListening(idB);
    QCOMPARE(cancels, 1);
    // A new first listener starts the stream again.
    messenger.listen(u"ev"_s, &a, [](const QVariant&) {});
    QCOMPARE(listens, 2);
}

void TestMessenger::listenerDestroyedWhileEventsFlowIsSkipped() {
    Messenger messenger;
    int cancels = 0;
    messenger.setEventStreamHandler(u"ev"_s, {{}, [&] {
                                                  ++cancels;
                                              }});
    auto listener = std::make_unique<QObject>();
    int delivered = 0;
    messenger.listen(u"ev"_s, listener.get(), [&](const QVariant&) { ++delivered; });
    for (int i = 0; i < 5; ++i)
        messenger.sendEvent(u"ev"_s, i); // queued, not yet delivered
    // Destroying the context object is the only cancellation here; it must unregister the listener
    // and stop the stream at once, with five events still queued.
    listener.reset();
    QCOMPARE(cancels, 1);
    QCOMPARE(messenger.listenerCount(u"ev"_s), 0);
    // Spins the loop so that any queued event still aimed at the dead listener would show up in
    // delivered.
    QTest::qWait(20);
    QCOMPARE(delivered, 0);
}

void TestMessenger::listenerMayCancelItselfFromItsCallback() {
    Messenger messenger;
    QObject context;
    int delivered = 0;
    // Captured by reference because listen returns the id only after the lambda exists; delivery
    // through the event loop means it is assigned before the callback reads it.
    int id = 0;
    id = messenger.listen(u"ev"_s, &context, [&](const QVariant&) {
        ++delivered;
        messenger.cancelListening(id);
    });
    messenger.sendEvent(u"ev"_s, 1);
    // Queued before the first is delivered, so it is already pending when the callback cancels and
    // must still be dropped.
    messenger.sendEvent(u"ev"_s, 2);
    QTRY_COMPARE(delivered, 1);
    // QTRY_COMPARE returns as soon as the count is 1, so this leaves time for a wrong second
    // delivery to raise it to 2.
    QTest::qWait(20);
    QCOMPARE(delivered, 1);
}

TALLYPORT_GUILESS_TEST(TestMessenger)
#include "test_messenger.moc"

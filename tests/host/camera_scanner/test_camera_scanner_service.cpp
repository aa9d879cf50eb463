// The camera scanner service on its channels: a scripted camera feeds
// generated barcode pictures through the real decoding path; the real Qt
// Multimedia camera answers on this machine, which has none.

#include "barcode_images.h"
#include "camera_channel.h"
#include "scripted_camera.h"
#include "test_engine.h"
#include "test_registry.h"

#include "plugins/camera_scanner/camera_scanner_plugin.h"

#include <engine/messenger.h>

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using camerachannel::Call;
using camerachannel::call;
using camerachannel::describe;
using camerachannel::EventLog;
using ZXing::BarcodeFormat;

namespace {
const QString kEan = u"6901234567892"_s;
// Chinese and ASCII text together, so the value also shows that the text survives the way from the
// decoder through the event channel.
const QString kQr = u"仓立达 LOC-A-01"_s;

QImage eanPicture() {
    return barcodeimages::make(BarcodeFormat::EAN13, kEan.toStdString());
}
QImage qrPicture() {
    return barcodeimages::make(BarcodeFormat::QRCode, kQr.toStdString());
}

// A running service with its engine, a scripted camera and a clock the test moves by hand. Tests
// reach the service through its channels, and steer the camera and the time through the fields.
// The clock function keeps a pointer to this object, so it must stay where it was built.
struct Service {
    explicit Service(CameraScannerOptions options = {}) {
        auto scripted = std::make_unique<ScriptedCamera>();
        // The pointer is taken before the camera is moved into the plugin. From then on the plugin
        // owns the camera, and the pointer is good for as long as the plugin lives.
        camera = scripted.get();
        // Replaces whatever clock the caller's options held; time stands still until a test adds
        // to nowMs.
        options.clock = [this] {
            return nowMs;
        };
        plugin = new CameraScannerPlugin(engine.messenger(), &owner, std::move(scripted), options);
    }
    ~Service() {
        // The channels are drained while the plugin still exists, and the plugin goes before the
        // engine whose messenger it was given.
        testsupport::drainChannels(engine.messenger());
        delete plugin;
    }
    engine::Messenger& messenger() { return engine.messenger(); }

    // Hands one picture to the running camera and waits until the service has
    // judged it, so what it reported (or did not) is known afterwards.
    bool show(const QImage& picture) {
        // wait counts just the signals that arrive while it runs, so this relies on the judgement
        // coming through the event loop after deliver has returned. A frame that is not decoded
        // has to be handed over with deliver instead.
        QSignalSpy judged(plugin, &CameraScannerPlugin::frameJudged);
        camera->deliver(picture);
        if (!judged.wait(20000))
            return false;
        QCoreApplication::processEvents(); // the events it sent
        return true;
    }

    // Declared first and so destroyed last, after the plugin and the owner.
    testsupport::TestEngine engine;
    QObject owner;
    qint64 nowMs = 1000;
    CameraScannerPlugin* plugin = nullptr;
    ScriptedCamera* camera = nullptr;
};

// The defaults, no time-out and no "only changes", let every frame with a wanted code be reported,
// so tests that are not about the filter need not move the clock. An empty list of formats sets no
// limit.
QVariantMap startArguments(const QStringList& formats, int timeoutMs = 0, bool onlyChanges = false) {
    return {{u"formats"_s, formats},
            {u"facing"_s, u"back"_s},
            {u"detectionTimeoutMs"_s, timeoutMs},
            {u"reportOnlyChanges"_s, onlyChanges}};
}
} // namespace

// Each test builds its own service, so camera settings, clock and session do not carry over. The
// first test alone runs the plugin over Qt Multimedia; the others use the scripted camera.
class TestCameraScannerService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutCameraStartAnswersUnsupportedAtOnce();
    void unknownMethodsAndBadArgumentsAnswerErrors_data();
    void unknownMethodsAndBadArgumentsAnswerErrors();
    void detectsCodesOfTheAskedFormatsAndShowsEveryFrame();
    void reportOnlyChangesAndTimeout();
    void startFailuresAnswerTheCall_data();
    void startFailuresAnswerTheCall();
    void torchAndCameraSwitch();
    void stopEndsTheSessionAndItsPendingStart();
    void runningCameraFailureIsAnErrorEvent();
};

void TestCameraScannerService::withoutCameraStartAnswersUnsupportedAtOnce() {
    testsupport::TestEngine engine;
    // The service as the program registers it, over Qt Multimedia.
    CameraScannerPlugin::registerWith(engine.registrarForPlugin(u"CameraScannerPlugin"_s));
    EventLog log(engine.messenger());

    // The bound is no speed target: a start that waits for a camera that is
    // not there would run into the open time-out (10 s) and fail here.
    const engine::MethodReply started = Call(engine.messenger(), u"start"_s, startArguments({})).wait(5000);
    QVERIFY(started.isError());
    QCOMPARE(started.error().code, u"unsupported"_s);
    // The refused start has left no session behind, so calls that need one are turned down.
    QCOMPARE(call(engine.messenger(), u"toggleTorch"_s).error().code, u"notStarted"_s);
    QCOMPARE(call(engine.messenger(), u"switchCamera"_s).error().code, u"notStarted"_s);
    // Stopping without a session is no error, so a caller can stop without knowing whether its
    // start succeeded.
    const engine::MethodReply stopped = call(engine.messenger(), u"stop"_s);
    QVERIFY2(!stopped.isError(), qPrintable(describe(stopped)));
    QCOMPARE(stopped.value(), QVariant(true));
    // The failure went out as the reply to start and must not come a second time as an event.
    QVERIFY(log.events.isEmpty());
    testsupport::drainChannels(engine.messenger());
}

void TestCameraScannerService::unknownMethodsAndBadArgumentsAnswerErrors_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("arguments");
    QTest::addColumn<QString>("code");
    QTest::newRow("unknown method") << u"scanImage"_s << QVariant() << u"notImplemented"_s;
    // The list has one valid name and one unknown name; the start must be refused rather than go
    // ahead with the valid one.
    QTest::newRow("unknown format") << u"start"_s << QVariant(startArguments({u"ean13"_s, u"EAN-13"_s}))
                                    << u"badArguments"_s;
    QTest::newRow("formats not a list")
        << u"start"_s << QVariant(QVariantMap{{u"formats"_s, 13}}) << u"badArguments"_s;
    QTest::newRow("facing sideways") << u"start"_s << QVariant(QVariantMap{{u"facing"_s, u"left"_s}})
                                     << u"badArguments"_s;
    // The nearest value below the allowed range: 0 is valid and means no time-out, as the other
    // tests use it.
    QTest::newRow("negative time-out")
        << u"start"_s << QVariant(QVariantMap{{u"detectionTimeoutMs"_s, -1}}) << u"badArguments"_s;
    QTest::newRow("arguments not a map") << u"start"_s << QVariant(u"ean13"_s) << u"badArguments"_s;
}

void TestCameraScannerService::unknownMethodsAndBadArgumentsAnswerErrors() {
    QFETCH(QString, method);
    QFETCH(QVariant, arguments);
    QFETCH(QString, code);
    Service service;
    const engine::MethodReply reply = call(service.messenger(), method, arguments);
    QVERIFY(reply.isError());
    QCOMPARE(reply.error().code, code);
    // A refused call leaves the camera alone.
    QVERIFY(service.camera->openedFacings.isEmpty());
}

void TestCameraScannerService::detectsCodesOfTheAskedFormatsAndShowsEveryFrame() {
    Service service;
    EventLog log(service.messenger());
    const engine::MethodReply started = call(service.messenger(), u"start"_s, startArguments({u"qrCode"_s}));
    QVERIFY2(!started.isError(), qPrintable(describe(started)));
    // The reply names the camera that was really opened, which could be another than the one asked
    // for: the scripted camera falls back to its first if it lacks the wanted facing.
    QCOMPARE(started.value().toMap().value(u"facing"_s).toString(), u"back"_s);
    QCOMPARE(started.value().toMap().value(u"torchAvailable"_s).toBool(), true);

    // An EAN-13 beside the QR code: only the QR code was asked for.
    QVERIFY(service.show(barcodeimages::sideBySide(eanPicture(), qrPicture())));
    // The count can be checked at once, since show returned after the frame was judged and its
    // events were delivered.
    QCOMPARE(log.of(u"detection"_s).size(), 1);
    const QVariantList barcodes = log.of(u"detection"_s).at(0).value(u"barcodes"_s).toList();
    QCOMPARE(barcodes.size(), 1);
    QCOMPARE(barcodes.at(0).toMap().value(u"rawValue"_s).toString(), kQr);
    QCOMPARE(barcodes.at(0).toMap().value(u"format"_s).toString(), u"qrCode"_s);

    // A picture with only codes not asked for reports nothing.
    QVERIFY(service.show(eanPicture()));
    QCOMPARE(log.of(u"detection"_s).size(), 1);

    // Every frame is shown, decoded or not.
    QCOMPARE(log.of(u"frame"_s).size(), 2);
    // Index 1 is the second frame, the one that reported nothing. Comparing whole pictures shows
    // that the frame goes out unchanged.
    QCOMPARE(log.of(u"frame"_s).at(1).value(u"image"_s).value<QImage>(), eanPicture());

    // A new start asks for other formats.
    QVERIFY(!call(service.messenger(), u"start"_s, startArguments({u"ean13"_s, u"code128"_s})).isError());
    QVERIFY(service.show(barcodeimages::sideBySide(eanPicture(), qrPicture())));
    QCOMPARE(log.detections().size(), 2);
    QCOMPARE(log.detections().at(1), QStringList{kEan});
    QCOMPARE(log.of(u"detection"_s)
                 .at(1)
                 .value(u"barcodes"_s)
                 .toList()
                 .at(0)
                 .toMap()
                 .value(u"format"_s)
                 .toString(),
             u"ean13"_s);
}

void TestCameraScannerService::reportOnlyChangesAndTimeout() {
    Service service;
    EventLog log(service.messenger());
    // The clock begins at 1000, so the first report closes the filter until 1600.
    QVERIFY(!call(service.messenger(), u"start"_s, startArguments({}, 600, true)).isError());

    QVERIFY(service.show(eanPicture()));
    QCOMPARE(log.detections(), QList<QStringList>{{kEan}});

    // Inside the time-out a frame is shown but not even decoded.
    service.nowMs += 300;
    // The clock is at 1300. deliver is used rather than show, which would wait for a judgement on
    // this frame.
    service.camera->deliver(qrPicture());
    QCoreApplication::processEvents();
    QCOMPARE(log.of(u"frame"_s).size(), 2);

    // After it, the same code again is no change; a different one is.
    service.nowMs += 1000;
    // At 2300 the time-out is over, but the set of codes is the same. Nothing is reported and no
    // new time-out starts, which is why the QR code is reported at this same moment.
    QVERIFY(service.show(eanPicture()));
    QCOMPARE(log.detections().size(), 1);
    QVERIFY(service.show(qrPicture()));
    service.nowMs += 1000;
    // At 3300 the time-out of the QR report, which ran until 2900, is over. The EAN-13 counts as a
    // change again because the last report was the QR code.
    QVERIFY(service.show(eanPicture()));
    QCOMPARE(log.detections(), (QList<QStringList>{{kEan}, {kQr}, {kEan}}));

    // Without "only changes" a code still in the picture is reported again
    // once per time-out.
    QVERIFY(!call(service.messenger(), u"start"_s, startArguments({}, 600, false)).isError());
    // The clock still stands at 3300, the moment of the last report, so this one gets through
    // because the new start cleared the filter.
    QVERIFY(service.show(eanPicture()));
    // Exactly 600 ms later, at 3900, the time-out counts as over. That makes three reports from
    // the first session and two from this one.
    service.nowMs += 600;
    QVERIFY(service.show(eanPicture()));
    QCOMPARE(log.detections().size(), 5);
}

void TestCameraScannerService::startFailuresAnswerTheCall_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("hangs");
    QTest::addColumn<QString>("code");
    QTest::newRow("permission denied") << u"permissionDenied"_s << false << u"permissionDenied"_s;
    QTest::newRow("device fails") << u"cameraFailed"_s << false << u"cameraFailed"_s;
    // No failure code is set because the camera gives no answer at all; the code must come from
    // the service's own time-out.
    QTest::newRow("never opens") << QString() << true << u"timeout"_s;
}

void TestCameraScannerService::startFailuresAnswerTheCall() {
    QFETCH(QString, failure);
    QFETCH(bool, hangs);
    QFETCH(QString, code);
    CameraScannerOptions options;
    // Short, because the row that hangs really waits this long. The clock of the fixture stands
    // still here, so the time-out for opening can't depend on it.
    options.openTimeout = 50ms;
    Service service(options);
    // The scripted camera reads these fields when it is opened, so they must be set before the
    // start call.
    service.camera->openFailure = failure;
    service.camera->openHangs = hangs;
    const engine::MethodReply reply = call(service.messenger(), u"start"_s, startArguments({}));
    QVERIFY(reply.isError());
    QCOMPARE(reply.error().code, code);
    // The scripted camera keeps its facing after a failed or hanging open, and close alone clears
    // it. This therefore checks that the service closes the camera after a failure.
    QVERIFY(!service.camera->isOpen());
    QCOMPARE(call(service.messenger(), u"toggleTorch"_s).error().code, u"notStarted"_s);

    // The next start may succeed.
    service.camera->openFailure.clear();
    service.camera->openHangs = false;
    // The same service is used again, which shows that the failed start left nothing pending that
    // would block or answer this one.
    const engine::MethodReply again = call(service.messenger(), u"start"_s, startArguments({}));
    QVERIFY2(!again.isError(), qPrintable(describe(again)));
}

void TestCameraScannerService::torchAndCameraSwitch() {
    Service service;
    QVERIFY(!call(service.messenger(), u"start"_s, startArguments({})).isError());
    // The reply is the state after the toggle. The camera's own field is checked as well, so a
    // reply without an effect does not pass.
    QCOMPARE(call(service.messenger(), u"toggleTorch"_s).value(), QVariant(true));
    QVERIFY(service.camera->torch);
    QCOMPARE(call(service.messenger(), u"toggleTorch"_s).value(), QVariant(false));
    QVERIFY(!service.camera->torch);

    const engine::MethodReply switched = call(service.messenger(), u"switchCamera"_s);
    QVERIFY2(!switched.isError(), qPrintable(describe(switched)));
    QCOMPARE(switched.value().toMap().value(u"facing"_s).toString(), u"front"_s);
    // One open from the start and one from the switch; a second try at either camera would show up
    // here.
    QCOMPARE(service.camera->openedFacings, (QStringList{u"back"_s, u"front"_s}));

    // The other camera decodes as the first did.
    EventLog log(service.messenger());
    QVERIFY(service.show(eanPicture()));
    QCOMPARE(log.detections(), QList<QStringList>{{kEan}});

    service.camera->hasTorch = false;
    QCOMPARE(call(service.messenger(), u"toggleTorch"_s).error().code, u"torchUnavailable"_s);

    // With one camera there is nothing to switch to, and it keeps running.
    service.camera->cameras = {u"front"_s};
    QCOMPARE(call(service.messenger(), u"switchCamera"_s).error().code, u"noOtherCamera"_s);
    QVERIFY(service.camera->isOpen());
    QVERIFY(service.show(qrPicture()));
    // Two reports at the same clock time are possible because the session has no time-out; the
    // switch and the refused call have not ended it.
    QCOMPARE(log.detections().size(), 2);
}

void TestCameraScannerService::stopEndsTheSessionAndItsPendingStart() {
    Service service;
    service.camera->openHangs = true;
    EventLog log(service.messenger());
    // A Call object sends the start and leaves its answer for later. The call function would wait
    // for it here, and stop could not be sent while the start is pending.
    Call starting(service.messenger(), u"start"_s, startArguments({}));
    const engine::MethodReply stopped = call(service.messenger(), u"stop"_s);
    QCOMPARE(stopped.value(), QVariant(true));
    // The pending start must still get an answer when the session ends, or its caller would wait
    // for good.
    const engine::MethodReply started = starting.wait();
    QVERIFY(started.isError());
    QCOMPARE(started.error().code, u"cancelled"_s);
    QVERIFY(!service.camera->isOpen());

    // Frames that still come after a stop show and report nothing.
    service.camera->deliver(eanPicture());
    QCoreApplication::processEvents();
    // The log has been listening since before the start, so this also shows that the cancelled
    // start sent no error event.
    QVERIFY(log.events.isEmpty());
}

void TestCameraScannerService::runningCameraFailureIsAnErrorEvent() {
    Service service;
    EventLog log(service.messenger());
    QVERIFY(!call(service.messenger(), u"start"_s, startArguments({})).isError());
    // The start has been answered by now and no call is waiting, so an event is the one way left
    // to tell of the failure.
    service.camera->breakDown();
    QCoreApplication::processEvents();
    QCOMPARE(log.of(u"error"_s).size(), 1);
    QCOMPARE(log.of(u"error"_s).at(0).value(u"code"_s).toString(), u"cameraFailed"_s);
    // As after a failed start, the service must close the camera itself; the failure signal alone
    // leaves the scripted camera open.
    QVERIFY(!service.camera->isOpen());
    // The failure ends the session as a stop would, so a new start is needed before the torch can
    // be used.
    QCOMPARE(call(service.messenger(), u"toggleTorch"_s).error().code, u"notStarted"_s);
}

TALLYPORT_GUILESS_TEST(TestCameraScannerService)
#include "test_camera_scanner_service.moc"

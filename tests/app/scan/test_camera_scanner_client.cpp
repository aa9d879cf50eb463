// The typed camera client against the real camera scanner service: what it
// sends is what the service accepts, and what the service answers and reports
// reaches the client's callers.

#include "await_task.h"
#include "barcode_images.h"
#include "scripted_camera.h"
#include "test_engine.h"
#include "test_registry.h"

#include "platform/camera_scanner_client.h"
#include "plugins/camera_scanner/camera_scanner_plugin.h"

#include <engine/messenger.h>

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using platform::CameraFacing;
using platform::CameraFormat;
using testsupport::awaitTask;

namespace {
// The real service over a camera the test scripts; it goes before the engine
// whose messenger it answers on.
struct Service {
    static CameraScannerOptions optionsAt(const qint64* nowMs) {
        CameraScannerOptions options;
        options.clock = [nowMs] {
            return *nowMs;
        };
        return options;
    }

    ~Service() { testsupport::drainChannels(engine.messenger()); }

    testsupport::TestEngine engine;
    qint64 nowMs = 1000;
    ScriptedCamera* camera = new ScriptedCamera;
    std::unique_ptr<CameraScannerPlugin> plugin = std::make_unique<CameraScannerPlugin>(
        engine.messenger(), nullptr, std::unique_ptr<CameraSource>(camera), optionsAt(&nowMs));
    platform::CameraScannerClient client{engine.messenger()};
};

// Hands one picture to the running camera; true once the service has decoded and judged it.
bool showPicture(Service& service, const QImage& picture) {
    QSignalSpy judged(service.plugin.get(), &CameraScannerPlugin::frameJudged);
    service.camera->deliver(picture);
    const bool done = judged.wait(20000);
    // The events it sent on the way.
    QCoreApplication::processEvents();
    return done;
}
} // namespace

class TestCameraScannerClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsWithItsSettingsAndReportsWhatTheCameraSees();
    void lightCameraSwitchAndStop();
    void refusalsArriveAsErrors();
    void aRunningCameraThatFailsIsReported();
};

void TestCameraScannerClient::startsWithItsSettingsAndReportsWhatTheCameraSees() {
    Service service;
    platform::CameraScannerClient& client = service.client;
    QObject listener;
    QList<QImage> frames;
    QList<QList<platform::CameraBarcode>> detections;
    client.onFrame(&listener, [&](const QImage& image) { frames.append(image); });
    client.onDetection(&listener,
                       [&](const QList<platform::CameraBarcode>& codes) { detections.append(codes); });

    platform::CameraSettings settings;
    settings.formats = {CameraFormat::ean13, CameraFormat::itf};
    settings.facing = CameraFacing::front;
    settings.detectionTimeoutMs = 600;
    settings.reportOnlyChanges = true;
    const auto started = awaitTask(client.start(settings));
    QVERIFY2(started.ok(),
             qPrintable(started.error ? started.error->code + started.error->message : QString()));
    QCOMPARE(started.value.facing, CameraFacing::front);
    QVERIFY(started.value.torchAvailable);
    QCOMPARE(service.camera->openedFacings, QStringList{u"front"_s});

    const QString ean = u"6901234567892"_s;
    QVERIFY(showPicture(service, barcodeimages::make(ZXing::BarcodeFormat::EAN13, ean.toStdString())));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(detections.size(), 1);
    QCOMPARE(detections.first().size(), 1);
    QCOMPARE(detections.first().first().rawValue, ean);
    QCOMPARE(detections.first().first().format, u"ean13"_s);
    // A format that was not asked for is seen but never reported, also after the detection time-out.
    service.nowMs += 600;
    QVERIFY(showPicture(service, barcodeimages::make(ZXing::BarcodeFormat::QRCode, "LOC-A-01")));
    QCOMPARE(frames.size(), 2);
    QCOMPARE(detections.size(), 1);
}

void TestCameraScannerClient::lightCameraSwitchAndStop() {
    Service service;
    platform::CameraScannerClient& client = service.client;
    QVERIFY(awaitTask(client.start({})).ok());

    const auto lit = awaitTask(client.toggleTorch());
    QVERIFY(lit.ok());
    QCOMPARE(lit.value, true);
    QVERIFY(service.camera->torch);
    QCOMPARE(awaitTask(client.toggleTorch()).value, false);

    const auto switched = awaitTask(client.switchCamera());
    QVERIFY(switched.ok());
    QCOMPARE(switched.value.facing, CameraFacing::front);

    QVERIFY(awaitTask(client.stop()).ok());
    QVERIFY(!service.camera->isOpen());
    // Stopping what does not run is fine too.
    QVERIFY(awaitTask(client.stop()).ok());
}

void TestCameraScannerClient::refusalsArriveAsErrors() {
    Service service;
    platform::CameraScannerClient& client = service.client;
    const auto notRunning = awaitTask(client.toggleTorch());
    QVERIFY(!notRunning.ok());
    QCOMPARE(notRunning.error->code, u"notStarted"_s);

    service.camera->openFailure = u"permissionDenied"_s;
    const auto denied = awaitTask(client.start({}));
    QVERIFY(!denied.ok());
    QCOMPARE(denied.error->code, u"permissionDenied"_s);
    QCOMPARE(denied.error->message, u"scripted failure"_s);

    service.camera->cameras.clear();
    const auto none = awaitTask(client.start({}));
    QVERIFY(!none.ok());
    QCOMPARE(none.error->code, u"unsupported"_s);
}

void TestCameraScannerClient::aRunningCameraThatFailsIsReported() {
    Service service;
    platform::CameraScannerClient& client = service.client;
    QObject listener;
    QList<platform::CameraError> errors;
    const int id =
        client.onError(&listener, [&](const platform::CameraError& error) { errors.append(error); });
    QVERIFY(awaitTask(client.start({})).ok());
    service.camera->breakDown();
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.first().code, u"cameraFailed"_s);
    QCOMPARE(errors.first().message, u"unplugged"_s);

    // A cancelled listener hears nothing more, also not a failing event stream.
    client.cancel(id);
    service.engine.messenger().sendEventError(u"tallyport/camera_scanner/events"_s, u"gone"_s, QString());
    QCoreApplication::processEvents();
    QCOMPARE(errors.size(), 1);
}

TALLYPORT_GUILESS_TEST(TestCameraScannerClient)
#include "test_camera_scanner_client.moc"

#pragma once

#include "barcode_decoder.h"
#include "detection_filter.h"

#include <engine/channel_types.h>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace engine {
class Messenger;
class PluginRegistrar;
} // namespace engine

class CameraSource;
class DecodeWorker;

struct CameraScannerOptions {
    // A camera that neither runs nor fails within this long is given up, so
    // `start` always ends.
    std::chrono::milliseconds openTimeout{10000};
    // Monotonic milliseconds for the detection time-out; tests step it by hand.
    std::function<qint64()> clock;
};

// Camera barcode scanner on `tallyport/camera_scanner`, events on
// `tallyport/camera_scanner/events`.
//
// Methods (arguments are a map):
//   start {formats=[] (every format), facing="back", detectionTimeoutMs=0,
//          reportOnlyChanges=false}
//        → {facing: "back" | "front" | "external", torchAvailable} once the
//          camera runs. A start while running replaces the session.
//   stop                 → true (also when nothing runs)
//   toggleTorch          → the torch state after the call (bool)
//   switchCamera         → {facing, torchAvailable} once the other camera runs
// Format names: ean13, ean8, upcA, upcE, code128, code39, code93, itf (also
// ITF-14), codabar, dataBar, dataBarExpanded, qrCode, microQrCode, dataMatrix,
// pdf417, aztec, maxiCode.
// Events (maps with "event"), while a camera runs:
//   {event: "frame", image: QImage}                      every preview frame
//   {event: "detection", barcodes: [{rawValue, format}]} codes of the asked
//        formats only, never an empty list
//   {event: "error", code, message}                      the running camera failed;
//        the session is over (start again to retry)
// Detection time-out: after a detection nothing is reported for that long.
// reportOnlyChanges: a detection with the same codes as the last reported one
// is not reported again (a frame without codes does not reset that).
// Frames are decoded on a worker thread; a frame that arrives while the worker
// is still busy is shown but not decoded.
// Error codes: unsupported (this system has no camera: answered at once),
// permissionDenied, cameraFailed (with the system's message), timeout,
// badArguments, notStarted, torchUnavailable, noOtherCamera, cancelled (a
// start overtaken by stop or another start), unavailable (service closed),
// notImplemented.
class CameraScannerPlugin : public QObject {
    Q_OBJECT
public:
    static void registerWith(engine::PluginRegistrar* registrar);

    CameraScannerPlugin(engine::Messenger& messenger, QObject* parent, std::unique_ptr<CameraSource> camera,
                        CameraScannerOptions options);
    ~CameraScannerPlugin() override;

Q_SIGNALS:
    // A frame of the running session has been decoded and judged, whether or
    // not it led to a detection event (already sent when this is emitted).
    void frameJudged();

private:
    enum class State { idle, opening, running };

    void handle(const QString& method, const QVariant& arguments, const engine::ReplyFn& reply);
    void start(const QVariant& arguments, const engine::ReplyFn& reply);
    void stop();
    void toggleTorch(const engine::ReplyFn& reply);
    void switchCamera(const engine::ReplyFn& reply);
    void awaitOpen(const engine::ReplyFn& reply);
    // Answers the call waiting for the camera, if any.
    void answerOpen(const engine::MethodReply& answer);
    void onOpened();
    void onFailed(const QString& code, const QString& message);
    void onFrame(const QImage& image);
    void onDecoded(quint64 ticket, const QList<DecodedBarcode>& barcodes);
    qint64 now() const;
    void sendEvent(const QVariantMap& event);

    engine::Messenger& m_messenger;
    std::unique_ptr<CameraSource> m_camera;
    std::unique_ptr<DecodeWorker> m_worker;
    CameraScannerOptions m_options;
    QElapsedTimer m_elapsed;
    State m_state = State::idle;
    ZXing::BarcodeFormats m_formats;
    DetectionFilter m_filter;
    // Bumped by every start and stop, so decodes of an earlier session are
    // dropped when they come back.
    quint64 m_session = 0;
    bool m_torchOn = false;
    engine::ReplyFn m_openReply;
    QTimer m_openTimer;
};

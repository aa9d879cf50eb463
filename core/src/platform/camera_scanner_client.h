#pragma once

#include <engine/channel_types.h>

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace engine {
class Messenger;
}

namespace platform {

// Why the camera scanner refused or stopped: the service's code
// ("permissionDenied", "unsupported", "cameraFailed", "timeout", …) and the
// system's detail message, which may be empty.
struct CameraError {
    QString code;
    QString message;
};

// The symbologies the decoder can be asked for.
enum class CameraFormat {
    ean13,
    ean8,
    upcA,
    upcE,
    code128,
    code39,
    code93,
    itf,
    codabar,
    dataBar,
    dataBarExpanded,
    qrCode,
    microQrCode,
    dataMatrix,
    pdf417,
    aztec,
    maxiCode,
};

enum class CameraFacing { back, front, external };

struct CameraSettings {
    // Empty: every format the decoder knows.
    QList<CameraFormat> formats;
    CameraFacing facing = CameraFacing::back;
    // After a detection nothing is reported for this long; 0 reports every one.
    int detectionTimeoutMs = 0;
    // A detection with the same codes as the last one reported is not reported again.
    bool reportOnlyChanges = false;
};

// The camera that runs.
struct CameraInfo {
    CameraFacing facing = CameraFacing::back;
    bool torchAvailable = false;
};

// One code of a detection; the format is the service's name of it ("ean13").
struct CameraBarcode {
    QString rawValue;
    QString format;
};

// The answer of a camera call: a value, or the error that took its place.
// Nothing here throws.
template <typename T> struct CameraAnswer {
    T value{};
    std::optional<CameraError> error;

    bool ok() const { return !error; }
};

// The host's camera barcode scanner: starts and stops the camera, its light
// and which camera is used, and streams preview frames and detected codes.
// Every call ends within a bound of its own even when the service never
// answers, so no caller waits for ever.
class CameraScannerClient {
public:
    explicit CameraScannerClient(engine::Messenger& messenger);

    // Answers once the camera runs (or why it does not). A start while a
    // camera runs replaces that session.
    QCoro::Task<CameraAnswer<CameraInfo>> start(CameraSettings settings);
    // Also succeeds when nothing runs.
    QCoro::Task<CameraAnswer<bool>> stop();
    // The light's state after the call.
    QCoro::Task<CameraAnswer<bool>> toggleTorch();
    QCoro::Task<CameraAnswer<CameraInfo>> switchCamera();

    // Event listeners, each until `context` is destroyed or its id cancelled.
    int onFrame(QObject* context, std::function<void(const QImage&)> onImage);
    // Never called with an empty list.
    int onDetection(QObject* context, std::function<void(const QList<CameraBarcode>&)> onCodes);
    // The running camera failed, or the event stream itself did: the session
    // is over and has to be started again.
    int onError(QObject* context, std::function<void(const CameraError&)> onFailure);
    void cancel(int listenerId);

    // The service's name of a format ("ean13", "qrCode").
    static QString formatName(CameraFormat format);

private:
    QCoro::Task<CameraAnswer<QVariant>> call(QString method, QVariantMap arguments,
                                             std::chrono::milliseconds limit);

    QPointer<engine::Messenger> m_messenger;
};

} // namespace platform

#include "scan/camera_scanner_controller.h"

#include "util/fire_and_forget.h"
#include "util/logging.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
// A switch overtaken by a stop, or refused because there is no other camera,
// leaves the session as it was; anything else means no camera runs any more.
bool switchLeftCameraRunning(const QString& code) {
    return code == u"noOtherCamera"_s || code == u"cancelled"_s;
}
} // namespace

CameraScannerController::CameraScannerController(engine::Messenger& messenger,
                                                 platform::CameraSettings settings, QObject* parent)
    : QObject(parent)
    , m_client(messenger)
    , m_settings(std::move(settings)) {
    m_client.onFrame(this, [this](const QImage& image) {
        if (m_status == Status::running)
            Q_EMIT frameArrived(image);
    });
    m_client.onDetection(this, [this](const QList<platform::CameraBarcode>& barcodes) {
        if (m_status == Status::running)
            Q_EMIT detected(barcodes);
    });
    m_client.onError(this, [this](const platform::CameraError& error) {
        if (isLive()) {
            qCWarning(lcScan).noquote() << "camera failed while scanning:" << error.code << error.message;
            fail(error);
        }
    });
}

CameraScannerController::~CameraScannerController() {
    // Whoever listens may be half torn down already: release the camera without telling anyone.
    blockSignals(true);
    stop();
}

QCoro::Task<void> CameraScannerController::start() {
    if (m_status != Status::idle)
        co_return;
    QPointer<CameraScannerController> self(this);
    setStatus(Status::starting);
    const platform::CameraAnswer<platform::CameraInfo> answer = co_await m_client.start(m_settings);
    // Stopped (or gone) while the camera was opening: the stop already released it.
    if (!self || m_status != Status::starting)
        co_return;
    if (!answer.ok()) {
        qCWarning(lcScan).noquote() << "camera start failed:" << answer.error->code << answer.error->message;
        fail(*answer.error);
        co_return;
    }
    m_camera = answer.value;
    setStatus(Status::running);
}

void CameraScannerController::stop() {
    if (!isLive())
        return;
    setStatus(Status::stopped);
    // The answer changes nothing here; the call itself runs on after this object is gone.
    fireAndForget(m_client.stop());
}

QCoro::Task<bool> CameraScannerController::toggleTorch() {
    if (m_status != Status::running)
        co_return false;
    const platform::CameraAnswer<bool> answer = co_await m_client.toggleTorch();
    if (!answer.ok())
        qCWarning(lcScan).noquote() << "torch toggle failed:" << answer.error->code << answer.error->message;
    co_return answer.ok();
}

QCoro::Task<bool> CameraScannerController::switchCamera() {
    if (m_status != Status::running)
        co_return false;
    QPointer<CameraScannerController> self(this);
    const platform::CameraAnswer<platform::CameraInfo> answer = co_await m_client.switchCamera();
    if (!self || m_status != Status::running)
        co_return false;
    if (!answer.ok()) {
        if (!switchLeftCameraRunning(answer.error->code)) {
            qCWarning(lcScan).noquote()
                << "camera switch failed:" << answer.error->code << answer.error->message;
            fail(*answer.error);
        }
        co_return false;
    }
    m_camera = answer.value;
    Q_EMIT statusChanged();
    co_return true;
}

void CameraScannerController::setStatus(Status status) {
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void CameraScannerController::fail(const platform::CameraError& error) {
    m_error = error;
    setStatus(Status::failed);
    Q_EMIT failed(error);
}

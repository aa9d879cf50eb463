#pragma once

#include "platform/camera_scanner_client.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>

namespace engine {
class Messenger;
}

// One camera scanning session of a page: started once with the page's
// settings, stopped when the page lets go of it (or when it is destroyed).
// Frames, codes and failures arrive as signals only while the session runs.
class CameraScannerController : public QObject {
    Q_OBJECT
public:
    enum class Status { idle, starting, running, failed, stopped };

    CameraScannerController(engine::Messenger& messenger, platform::CameraSettings settings,
                            QObject* parent = nullptr);
    ~CameraScannerController() override;

    const platform::CameraSettings& settings() const { return m_settings; }
    Status status() const { return m_status; }
    // Why the camera does not run; meaningful in Failed.
    const platform::CameraError& error() const { return m_error; }
    bool torchAvailable() const { return m_camera.torchAvailable; }

    // Starts the camera once; later calls do nothing.
    QCoro::Task<void> start();
    // Releases the camera; what the service still sends is ignored. Safe to call more than once.
    void stop();
    // False when the service refused or nothing runs.
    QCoro::Task<bool> toggleTorch();
    QCoro::Task<bool> switchCamera();

Q_SIGNALS:
    void frameArrived(const QImage& image);
    void detected(const QList<platform::CameraBarcode>& barcodes);
    // The camera could not start, or the running one stopped working.
    void failed(const platform::CameraError& error);
    void statusChanged();

private:
    bool isLive() const { return m_status == Status::starting || m_status == Status::running; }
    void setStatus(Status status);
    void fail(const platform::CameraError& error);

    platform::CameraScannerClient m_client;
    platform::CameraSettings m_settings;
    platform::CameraInfo m_camera;
    platform::CameraError m_error;
    Status m_status = Status::idle;
};

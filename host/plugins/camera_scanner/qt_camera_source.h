#pragma once

#include "camera_source.h"

#include <QCameraDevice>

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

// A camera through Qt Multimedia: QCamera into a capture session whose video
// sink hands each frame over as a QImage.
class QtCameraSource : public CameraSource {
    Q_OBJECT
public:
    explicit QtCameraSource(QObject* parent = nullptr);
    ~QtCameraSource() override;

    bool hasCamera() override;
    void open(const QString& facing) override;
    bool openOther() override;
    void close() override;
    QString facing() const override;
    bool torchAvailable() const override;
    void setTorch(bool on) override;

private:
    void openDevice(const QCameraDevice& device);
    void release(bool deferred);
    void onFrame(const QVideoFrame& videoFrame);

    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QCamera> m_camera;
    QCameraDevice m_device;
};

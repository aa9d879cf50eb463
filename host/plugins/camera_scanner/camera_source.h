#pragma once

#include <QImage>
#include <QObject>
#include <QString>

// The camera hardware as the scanner service needs it. The real one is Qt
// Multimedia (QtCameraSource); tests put a scripted one in its place, since
// the build machines have no camera.
class CameraSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether this system has any camera at all. Must answer without waiting
    // for hardware.
    virtual bool hasCamera() = 0;
    // Opens the camera facing "back" or "front" (the system's default camera
    // when none faces that way). Ends with opened() or failed().
    virtual void open(const QString& facing) = 0;
    // Opens another camera than the current one, preferring the opposite
    // facing; false (nothing changes) when there is no other camera. Ends with
    // opened() or failed() like open().
    virtual bool openOther() = 0;
    // Closes the camera; no signal follows, not even for an open in progress.
    virtual void close() = 0;
    // The open camera's facing: "back", "front" or "external".
    virtual QString facing() const = 0;
    virtual bool torchAvailable() const = 0;
    virtual void setTorch(bool on) = 0;

Q_SIGNALS:
    void opened();
    // `code` is "permissionDenied" or "cameraFailed"; `message` the system's words.
    void failed(const QString& code, const QString& message);
    // One picture of the running camera.
    void frame(const QImage& image);
};

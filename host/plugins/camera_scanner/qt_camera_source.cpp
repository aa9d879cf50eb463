/*
 * Drives one Qt Multimedia camera at a time and turns its signals into opened(), failed() and
 * frame(). Both ways of opening pick a device from the current list and meet in openDevice(),
 * which gives up the previous camera before it builds and starts a new session, sink and camera.
 * The chosen device is remembered after closing, so the facing and the search for another camera
 * still go by it.
 */
#include "qt_camera_source.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

using namespace Qt::StringLiterals;

namespace {
QCameraDevice::Position positionOf(const QString& facing) {
    return facing == u"front"_s ? QCameraDevice::FrontFace : QCameraDevice::BackFace;
}

QString facingOf(const QCameraDevice& device) {
    switch (device.position()) {
    case QCameraDevice::BackFace:
        return u"back"_s;
    case QCameraDevice::FrontFace:
        return u"front"_s;
    case QCameraDevice::UnspecifiedPosition:
        break;
    }
    return u"external"_s;
}
} // namespace

QtCameraSource::QtCameraSource(QObject* parent)
    : CameraSource(parent) {}

QtCameraSource::~QtCameraSource() {
    // Deletes at once instead of through the event loop, which may no longer run by now.
    release(false);
}

bool QtCameraSource::hasCamera() {
    return !QMediaDevices::videoInputs().isEmpty();
}

void QtCameraSource::open(const QString& facing) {
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    // Stays chosen when no device has the wanted position. With no camera at all it is null, which
    // openDevice() answers with failed().
    QCameraDevice chosen = QMediaDevices::defaultVideoInput();
    for (const QCameraDevice& device : devices) {
        if (device.position() == positionOf(facing)) {
            chosen = device;
            break;
        }
    }
    openDevice(chosen);
}

bool QtCameraSource::openOther() {
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    QCameraDevice other;
    for (const QCameraDevice& device : devices) {
        if (device == m_device)
            continue;
        // The opposite facing is what the user means by switching; any other
        // camera is the next best thing on a desktop with two webcams.
        const bool opposite = device.position() != m_device.position() &&
                              device.position() != QCameraDevice::UnspecifiedPosition;
        // The first different camera is kept as a fallback until an opposite one replaces it and
        // ends the search. With a back camera open and the others listed as external, front, the
        // external one is taken first and then gives way to the front one.
        if (other.isNull() || opposite)
            other = device;
        if (opposite)
            break;
    }
    if (other.isNull())
        return false;
    openDevice(other);
    return true;
}

void QtCameraSource::openDevice(const QCameraDevice& device) {
    close();
    m_device = device;
    if (device.isNull()) {
        // Sent before open() returns, so the caller must be ready for the answer before it calls.
        Q_EMIT failed(u"cameraFailed"_s, u"no camera"_s);
        return;
    }
    m_session = std::make_unique<QMediaCaptureSession>();
    m_sink = std::make_unique<QVideoSink>();
    m_camera = std::make_unique<QCamera>(device);
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink.get());

    // Connected before start(), so that an activation or failure during that call is not missed.
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, &QtCameraSource::onFrame);
    connect(m_camera.get(), &QCamera::activeChanged, this, [this](bool active) {
        if (active)
            Q_EMIT opened();
    });
    connect(m_camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& message) {
        // Qt gives one error kind for every failure; a device the user may not
        // open is told apart by the system's words.
        const bool denied = message.contains(u"permission"_s, Qt::CaseInsensitive) ||
                            message.contains(u"denied"_s, Qt::CaseInsensitive);
        Q_EMIT failed(denied ? u"permissionDenied"_s : u"cameraFailed"_s, message);
    });
    m_camera->start();
}

void QtCameraSource::close() {
    release(true);
}

void QtCameraSource::release(bool deferred) {
    // The camera pointer stands for all three objects, which are created and given up together; a
    // second release ends here.
    if (!m_camera)
        return;
    // Disconnected before stopping, so neither stop() nor a camera still waiting for its deletion
    // can send a late signal.
    m_camera->disconnect(this);
    m_sink->disconnect(this);
    m_camera->stop();
    // close() may be called from inside one of the camera's own signals (a
    // failure), where deleting the camera at once would pull it from under Qt.
    if (deferred) {
        // The session goes first in both branches, as it refers to the sink and the camera without
        // owning them.
        m_session.release()->deleteLater();
        m_sink.release()->deleteLater();
        m_camera.release()->deleteLater();
    } else {
        m_session.reset();
        m_sink.reset();
        m_camera.reset();
    }
}

QString QtCameraSource::facing() const {
    return facingOf(m_device);
}

bool QtCameraSource::torchAvailable() const {
    return m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn);
}

void QtCameraSource::setTorch(bool on) {
    if (m_camera)
        m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
}

void QtCameraSource::onFrame(const QVideoFrame& videoFrame) {
    if (!videoFrame.isValid())
        return;
    const QImage image = videoFrame.toImage();
    // A frame that could not be converted is dropped, so receivers never get a null image.
    if (!image.isNull())
        Q_EMIT frame(image);
}

#pragma once

// A camera for the scanner service's tests, since the build machines have
// none: the test decides whether it exists, how opening ends, and which
// pictures it delivers.

#include "plugins/camera_scanner/camera_source.h"

#include <QMetaObject>
#include <QStringList>

class ScriptedCamera : public CameraSource {
public:
    // Facings of the cameras this system has; empty for none.
    QStringList cameras{QStringLiteral("back"), QStringLiteral("front")};
    // How the next open ends: empty opens, else fails with this code.
    QString openFailure;
    // An open that never ends (the service's time-out must answer).
    bool openHangs = false;
    QStringList openedFacings;
    bool torch = false;
    bool hasTorch = true;

    bool hasCamera() override { return !cameras.isEmpty(); }
    void open(const QString& facing) override {
        openFacing(cameras.contains(facing) ? facing : cameras.value(0));
    }
    bool openOther() override {
        for (const QString& other : cameras)
            if (other != m_facing) {
                openFacing(other);
                return true;
            }
        return false;
    }
    void close() override {
        m_facing.clear();
        ++m_openSerial;
    }
    QString facing() const override { return m_facing; }
    bool torchAvailable() const override { return hasTorch; }
    void setTorch(bool on) override { torch = on; }

    bool isOpen() const { return !m_facing.isEmpty(); }
    void deliver(const QImage& image) { Q_EMIT frame(image); }
    void breakDown() { Q_EMIT failed(QStringLiteral("cameraFailed"), QStringLiteral("unplugged")); }

private:
    void openFacing(const QString& facing) {
        close();
        m_facing = facing;
        openedFacings.append(facing);
        if (openHangs)
            return;
        // Like a real camera, the answer comes later, not inside the call.
        const int serial = m_openSerial;
        const QString failure = openFailure;
        QMetaObject::invokeMethod(
            this,
            [this, serial, failure] {
                if (serial != m_openSerial)
                    return;
                if (failure.isEmpty())
                    Q_EMIT opened();
                else
                    Q_EMIT failed(failure, QStringLiteral("scripted failure"));
            },
            Qt::QueuedConnection);
    }

    QString m_facing;
    int m_openSerial = 0;
};

#pragma once

#include "ble_types.h"

#include <QObject>

#include <memory>

class BleLink;

// The adapter: its state, scanning, and links to remote devices. The real one
// is Qt Bluetooth (QtBleRadio); tests put a scripted one in its place.
class BleRadio : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // "on", "off" (adapter present, powered off) or "unavailable" (no adapter).
    virtual QString adapterState() = 0;
    // Scans for low-energy devices for at most `timeoutMs`; results arrive as
    // deviceSeen(), the end as scanStopped() (also after stopScan()).
    virtual void startScan(int timeoutMs) = 0;
    virtual void stopScan() = 0;
    // A link to the device with the platform's remote identifier, not yet
    // open; nullptr when the identifier cannot name a device here. Touches no
    // hardware, so it also tells whether an identifier is well-formed.
    virtual std::unique_ptr<BleLink> createLink(const QString& remoteId) = 0;

Q_SIGNALS:
    void deviceSeen(const BleScanResult& result);
    // `error` is empty when the scan ended normally.
    void scanStopped(const QString& error);
};

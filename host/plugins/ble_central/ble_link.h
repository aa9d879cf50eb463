#pragma once

#include "ble_types.h"

#include <QByteArray>
#include <QObject>

// One link to one remote device, real or virtual. Every operation calls its
// callback exactly once, later (never from inside the call); operations still
// waiting when the link drops or is closed get the error `disconnected`.
class BleLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Brings the link up; no time limit of its own (the service keeps that).
    virtual void open(BleDone done) = 0;
    virtual void discoverServices(BleServicesDone done) = 0;
    // Without response: done once the chunk is handed to the platform; with
    // response: once the device acknowledged it.
    virtual void write(const QString& serviceUuid, const QString& characteristicUuid, const QByteArray& value,
                       bool withoutResponse, BleDone done) = 0;
    // Takes the link down; `done` runs once it is down (or given up on).
    virtual void close(std::function<void()> done) = 0;

Q_SIGNALS:
    // The link went down without being asked to (device switched off, out of range).
    void dropped();
};

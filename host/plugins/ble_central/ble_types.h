#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <variant>

// Values the Bluetooth LE central passes between its radio (real or virtual)
// and the channel. UUIDs are always the full 128-bit lower-case form without
// braces, so callers can compare them by prefix.

// A failure with one of the channel's error codes (see ble_central_plugin.h).
struct BleError {
    QString code;
    QString message;
};

struct BleScanResult {
    QString remoteId;
    QString name; // may be empty: many devices advertise without one
    int rssi = 0;
};

struct BleCharacteristic {
    QString uuid;
    bool read = false;
    bool write = false;
    bool writeWithoutResponse = false;
    bool notify = false;
    bool indicate = false;
};

struct BleService {
    QString uuid;
    QList<BleCharacteristic> characteristics;
};

using BleDone = std::function<void(const std::optional<BleError>& error)>;
using BleServicesOrError = std::variant<QList<BleService>, BleError>;
using BleServicesDone = std::function<void(const BleServicesOrError& result)>;

// Channel forms.
QVariantMap toVariant(const BleScanResult& result);
QVariantList toVariant(const QList<BleService>& services);

// The 128-bit lower-case form of a UUID given as text ("ff00", "0000ff00-…",
// "{…}"); empty when the text is no UUID.
QString normalizedUuid(const QString& text);

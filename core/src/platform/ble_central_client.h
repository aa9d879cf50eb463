#pragma once

#include <engine/channel_types.h>

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace engine {
class Messenger;
}

namespace platform {

// Why a Bluetooth call failed: the service's code ("timeout", "notFound",
// "permissionDenied", "busy", "disconnected", …) and the platform's message.
struct BleError {
    QString code;
    QString message;
};

// The value of a Bluetooth call, or why there is none. Nothing here throws.
template <typename T> class BleResult {
public:
    BleResult(T value)
        : m_value(std::move(value)) {}
    BleResult(BleError error)
        : m_error(std::move(error)) {}

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return m_value; }
    T&& value() && { return std::move(m_value); }
    // Only meaningful when !ok().
    const BleError& error() const {
        static const BleError none;
        return m_error ? *m_error : none;
    }

private:
    T m_value{};
    std::optional<BleError> m_error;
};

using BleStatus = BleResult<std::monostate>;

// One advertisement seen during a scan; `name` may be empty and the signal
// strength (dBm) missing.
struct BleScanResult {
    QString remoteId;
    QString name;
    std::optional<int> rssi;
};

// UUIDs are always the full 128-bit lower-case form, so they compare by prefix.
struct BleCharacteristic {
    QString uuid;
    bool write = false;
    bool writeWithoutResponse = false;
};

struct BleService {
    QString uuid;
    QList<BleCharacteristic> characteristics;
};

enum class BleAdapterState { on, off, unavailable };

// The host's Bluetooth LE central: the adapter, scanning, links to devices by
// their remote identifier, service discovery and writes. Every call answers
// within a bound of its own even when the service never does, so no caller
// waits for ever.
class BleCentralClient {
public:
    explicit BleCentralClient(engine::Messenger& messenger);

    // Anything but a clear "on" or "off" (an error included) reads as unavailable.
    QCoro::Task<BleAdapterState> adapterState();

    // Scans for `timeout` with no filters and answers when the scan has ended
    // (by itself, by stopScan, or on failure) with what it saw. Results also
    // arrive as they come through onScanResults().
    QCoro::Task<BleResult<QList<BleScanResult>>> scan(std::chrono::milliseconds timeout);
    QCoro::Task<BleStatus> stopScan();

    // Answers once the link is up; no discovery needed for a remembered device.
    QCoro::Task<BleStatus> connect(QString remoteId, std::chrono::milliseconds timeout);
    QCoro::Task<BleResult<QList<BleService>>> discoverServices(QString remoteId);
    // Answers when the chunk was handed over (without response) or acknowledged.
    QCoro::Task<BleStatus> write(QString remoteId, QString serviceUuid, QString characteristicUuid,
                                 QByteArray value, bool withoutResponse);
    // Also succeeds when the link was already down.
    QCoro::Task<BleStatus> disconnect(QString remoteId);

    // Event listeners, each until `context` is destroyed or its id cancelled.
    int onScanResults(QObject* context, std::function<void(const QList<BleScanResult>&)> onResults);
    int onScanning(QObject* context, std::function<void(bool scanning)> onChange);
    // Connection changes of one device only.
    int onConnectionState(QObject* context, const QString& remoteId,
                          std::function<void(bool connected)> onChange);
    void cancel(int listenerId);

    // The 128-bit lower-case form of a UUID the service gave in a short form.
    static QString fullUuid(const QString& uuid);

private:
    QCoro::Task<BleResult<QVariant>> call(QString method, QVariantMap arguments,
                                          std::chrono::milliseconds limit);

    QPointer<engine::Messenger> m_messenger;
};

} // namespace platform

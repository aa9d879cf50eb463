#pragma once

#include "ble_types.h"

#include <engine/channel_types.h>

#include <QObject>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace engine {
class Messenger;
class PluginRegistrar;
} // namespace engine

class BleLink;
class BleRadio;

struct BleCentralOptions {
    // A virtual printer starts a new job file after this long without writes.
    std::chrono::milliseconds jobIdleGap{2000};
    // Service discovery and acknowledged writes are given up after these, so
    // no call waits for ever on a device that stopped answering.
    std::chrono::milliseconds discoveryTimeout{20000};
    std::chrono::milliseconds writeTimeout{10000};
};

// Bluetooth LE central on `tallyport/ble_central`, events on
// `tallyport/ble_central/events`.
//
// Methods (arguments are a map):
//   adapterState                       → "on" | "off" | "unavailable"
//   scan {timeoutMs=8000}              → [{remoteId, name, rssi}] when the scan ends
//   stopScan                           → true (ends a running scan early)
//   connect {remoteId, timeoutMs=12000} → true once the link is up
//   discoverServices {remoteId}        → [{uuid, characteristics: [{uuid, read, write,
//                                         writeWithoutResponse, notify, indicate}]}]
//   write {remoteId, serviceUuid, characteristicUuid, value (bytes), withoutResponse=false} → true
//   disconnect {remoteId}              → true (also when the link was already down)
// Events (maps with "event"):
//   {event: "isScanning", value: bool}
//   {event: "scanResults", results: [{remoteId, name, rssi}]}
//   {event: "connectionState", remoteId, state: "connected" | "disconnected"}
// Error codes: notImplemented, badArguments, adapterOff, unknownDevice,
// notConnected, busy, timeout, notFound, permissionDenied, connectFailed,
// notDiscovered, unknownCharacteristic, writeFailed, disconnected, unavailable.
// Without an adapter that is on, `scan` answers an empty list at once and the
// calls for real devices answer adapterOff at once; nothing waits for a radio.
//
// With the preference "dev_virtual_printer" true, two virtual printers are
// listed besides real devices and the adapter counts as on; their jobs are
// saved in `printer-jobs/` of the app-data folder.
class BleCentralPlugin : public QObject {
    Q_OBJECT
public:
    static void registerWith(engine::PluginRegistrar* registrar);

    BleCentralPlugin(engine::Messenger& messenger, QObject* parent, std::unique_ptr<BleRadio> radio,
                     BleCentralOptions options);
    ~BleCentralPlugin() override;

    QString jobsFolder() const { return m_jobsFolder; }
    bool virtualPrinterEnabled() const;

private:
    class Answer;
    using AnswerPtr = std::shared_ptr<Answer>;
    struct Link {
        BleLink* link = nullptr;
        bool up = false;
    };
    struct Scan;

    void handle(const QString& method, const QVariant& arguments, const engine::ReplyFn& reply);
    AnswerPtr track(const engine::ReplyFn& reply);
    QString adapterState() const;
    void scan(const QVariantMap& arguments, const AnswerPtr& answer);
    void stopScan(const AnswerPtr& answer);
    void recordScanResults(const QList<BleScanResult>& results);
    void finishScan(int serial);
    void connectDevice(const QVariantMap& arguments, const AnswerPtr& answer);
    void discoverServices(const QVariantMap& arguments, const AnswerPtr& answer);
    void write(const QVariantMap& arguments, const AnswerPtr& answer);
    void disconnectDevice(const QVariantMap& arguments, const AnswerPtr& answer);
    // The open (or opening) link of the call's device, or the error to answer.
    std::variant<Link*, BleError> linkFor(const QString& remoteId, bool forDisconnect);
    // The link the arguments name once it is up; otherwise `answer` says why not and it is null.
    const Link* connectedLink(const QVariantMap& arguments, Answer& answer);
    std::unique_ptr<BleLink> createLink(const QString& remoteId, BleError& error);
    void dropLink(const QString& remoteId, BleLink* link);
    void sendConnectionState(const QString& remoteId, bool connected);
    void sendEvent(const QVariantMap& event);

    engine::Messenger& m_messenger;
    std::unique_ptr<BleRadio> m_radio;
    BleCentralOptions m_options;
    QString m_settingsPath;
    QString m_jobsFolder;
    std::map<QString, Link> m_links;
    std::unique_ptr<Scan> m_scan;
    int m_scanSerial = 0;
    // Calls not answered yet; answered `unavailable` if the service stops first.
    std::vector<std::weak_ptr<Answer>> m_outstanding;
};

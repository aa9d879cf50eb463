#pragma once

#include "platform/ble_central_client.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace engine {
class Messenger;
}

enum class PrinterConnState { disconnected, connecting, connected, error };

// One discovered or remembered printer.
struct PrinterDevice {
    QString id;              // the platform's remote identifier, persisted as the printer id
    QString name;            // never empty for a scanned device
    std::optional<int> rssi; // dBm; nothing for a printer rebuilt from the settings

    // Label printers carry their command language or kind in the name; every
    // other printer is taken for a receipt printer.
    bool looksLikeLabelPrinter() const;
};

// The result of connecting or printing; `message` is the operator's text and
// is present exactly when `ok` is false.
struct PrintOutcome {
    bool ok = false;
    std::optional<QString> message;

    static PrintOutcome success() { return {true, std::nullopt}; }
    static PrintOutcome failure(QString text) { return {false, std::move(text)}; }
};

// The characteristic print jobs are written to.
struct PrinterCharacteristic {
    QString serviceUuid;
    QString uuid;
    bool write = false;
    bool writeWithoutResponse = false;
};

// Print jobs go out in fixed chunks with a pause after each, whatever the
// link's MTU: small portable printers drop data that arrives faster.
inline constexpr int kPrintChunkSize = 100;
inline constexpr std::chrono::milliseconds kPrintChunkPause(20);
inline constexpr std::chrono::milliseconds kPrinterScanTimeout(8000);
inline constexpr std::chrono::milliseconds kPrinterConnectTimeout(12000);

// The application's one Bluetooth LE printer connection: finds printers,
// connects to one, sends prepared byte streams in small chunks and releases
// the link. No operation fails to its caller; failures come back as a
// PrintOutcome with a short Chinese message. Emits changed() after every
// change of state or current printer.
//
// Operations interleave at their waits on the one UI thread. A connect that
// a later connect or disconnect overtook gives its own link up instead of
// taking over the newer one, and a job stops when its link goes away.
class BluetoothPrinter : public QObject {
    Q_OBJECT
public:
    BluetoothPrinter(engine::Messenger& messenger, QObject* parent);
    ~BluetoothPrinter() override;

    PrinterConnState state() const { return m_state; }
    // The printer of the latest connect whose link came up; kept by disconnect().
    const std::optional<PrinterDevice>& current() const { return m_current; }
    bool hasDeviceHandle() const { return m_handle.has_value(); }
    // What "connected" means to every caller: the state says so and a link
    // is held (a remote drop keeps the handle but not the state).
    bool isConnected() const { return m_state == PrinterConnState::connected && m_handle.has_value(); }
    // The last scan found the adapter switched off (or missing).
    bool lastScanFoundAdapterOff() const { return m_adapterOff; }

    // Printers nearby, strongest signal first, each listed once.
    QCoro::Task<QList<PrinterDevice>> scan();
    QCoro::Task<PrintOutcome> connectTo(PrinterDevice device);
    QCoro::Task<PrintOutcome> sendBytes(QByteArray bytes);
    // Platform errors are ignored; an error state stays until the next connect.
    QCoro::Task<void> disconnect();

    // The characteristic to print to: the first one with the write property
    // in a known printer service, else the first writable one of the device.
    static std::optional<PrinterCharacteristic>
    pickWritableCharacteristic(const QList<platform::BleService>& services);
    // The operator's text for a platform error text.
    static QString friendlyError(const QString& errorText);

    // The pause between chunks; tests put a recorder in place of the timer.
    using Pause = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;
    void setPause(Pause pause);

Q_SIGNALS:
    void changed();

private:
    void setState(PrinterConnState state);
    // Everything disconnect() does except giving up a connect under way.
    QCoro::Task<void> release();
    QCoro::Task<PrintOutcome> failConnect(QPointer<BluetoothPrinter> self, int attempt, QString message);

    platform::BleCentralClient m_client;
    PrinterConnState m_state = PrinterConnState::disconnected;
    std::optional<PrinterDevice> m_current;
    std::optional<QString> m_handle;
    std::optional<PrinterCharacteristic> m_characteristic;
    std::optional<int> m_subscription;
    // Bumped by every connect and disconnect, so an older connect can tell it
    // was overtaken; and by every new link, so a job can tell its link went.
    int m_attempt = 0;
    int m_link = 0;
    bool m_adapterOff = false;
    Pause m_pause;
};

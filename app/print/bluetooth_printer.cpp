/*
 * Finds Bluetooth LE printers, holds one link and writes print jobs to it in chunks. The
 * operations are coroutines that may interleave at a co_await, so after a wait they check that the
 * printer still exists and that no newer operation took over before they touch its members.
 * connectTo() releases the old link, connects, discovers services and picks the characteristic
 * that sendBytes() needs. m_attempt shows a connect that it was overtaken; m_link shows a job that
 * its link was replaced. Connect and print failures come back as short operator texts.
 */
#include "print/bluetooth_printer.h"

#include "util/fire_and_forget.h"
#include "util/logging.h"

#include <QCoroTimer>
#include <QHash>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Printer services by the start of their 128-bit UUID: FF00, 18F0, AE30 and
// FFE0 on the Bluetooth base UUID, and a vendor UART service.
const QStringList kPreferredServicePrefixes{u"0000ff00"_s, u"000018f0"_s, u"0000ae30"_s, u"49535343"_s,
                                            u"0000ffe0"_s};

const QString kNotConnected = u"打印机未连接"_s;
const QString kNoWritableChannel = u"该设备不支持打印（未找到可写通道）"_s;
const QString kConnectFailed = u"打印机连接失败"_s;

bool isPreferredService(const QString& uuid) {
    // The prefixes are written in lower case, so the UUID must be too: one starting with
    // "0000FF00" matches only after this.
    const QString lower = uuid.toLower();
    return std::any_of(kPreferredServicePrefixes.cbegin(), kPreferredServicePrefixes.cend(),
                       [&lower](const QString& prefix) { return lower.startsWith(prefix); });
}

QString errorText(const platform::BleError& error) {
    // Code and message are joined so that friendlyError() finds its keywords in either.
    return error.code + u": "_s + error.message;
}

// Stands in for a missing signal strength when scan() sorts, so such a device comes after one at
// -60.
constexpr int kMissingRssi = -100;

// Takes its own copy of the client, so it may outlive the printer.
QCoro::Task<void> closeLink(platform::BleCentralClient client, QString remoteId) {
    co_await client.disconnect(remoteId);
}

} // namespace

bool PrinterDevice::looksLikeLabelPrinter() const {
    const QString upper = name.toUpper();
    return upper.contains(u"TSC"_s) || upper.contains(u"TSPL"_s) || upper.contains(u"LABEL"_s) ||
           name.contains(u"标签"_s);
}

BluetoothPrinter::BluetoothPrinter(engine::Messenger& messenger, QObject* parent)
    : QObject(parent)
    , m_client(messenger)
    , m_pause([](std::chrono::milliseconds pause) { return QCoro::sleepFor(pause); }) {}

BluetoothPrinter::~BluetoothPrinter() {
    // Whoever owns the printer should disconnect it first; if not, the link
    // must not stay open at the service with nobody left to use or close it.
    if (m_handle)
        fireAndForget(closeLink(m_client, *m_handle));
}

// A job under way keeps the pause it copied at its start; the new one applies from the next
// sendBytes().
void BluetoothPrinter::setPause(Pause pause) {
    m_pause = std::move(pause);
}

void BluetoothPrinter::setState(PrinterConnState state) {
    // Setting the same state again emits nothing. Changes of the handle or current printer are not
    // seen here, so connectTo() and release() emit changed() for those themselves.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT changed();
}

QCoro::Task<QList<PrinterDevice>> BluetoothPrinter::scan() {
    QPointer<BluetoothPrinter> self(this);
    platform::BleCentralClient client = m_client;
    QList<PrinterDevice> devices;
    // Maps a remote id to its index in devices. Sorting makes these indexes stale, so record()
    // must not run after the sort.
    QHash<QString, qsizetype> positions;
    // A later result for a device replaces the earlier one in its first place.
    const auto record = [&devices, &positions](const QList<platform::BleScanResult>& results) {
        for (const platform::BleScanResult& result : results) {
            // Without an id there is nothing to connect to, and PrinterDevice promises a name for
            // each scanned device.
            if (result.name.isEmpty() || result.remoteId.isEmpty())
                continue;
            PrinterDevice device{result.remoteId, result.name, result.rssi};
            const auto found = positions.constFind(result.remoteId);
            if (found != positions.constEnd()) {
                devices[*found] = std::move(device);
            } else {
                positions.insert(result.remoteId, devices.size());
                devices.append(std::move(device));
            }
        }
    };

    const platform::BleAdapterState adapter = co_await client.adapterState();
    if (!self)
        co_return devices;
    // Any state other than on counts as off, and the scan ends with an empty list.
    m_adapterOff = adapter != platform::BleAdapterState::on;
    if (m_adapterOff)
        co_return devices;

    // Listening lasts exactly as long as this scan: the context goes with it.
    QObject listening;
    const int listener = client.onScanResults(&listening, record);
    const auto answer = co_await client.scan(kPrinterScanTimeout);
    // record() writes to this coroutine's locals, so listening stops before the list is completed,
    // sorted and returned.
    client.cancel(listener);
    if (!answer) {
        qCWarning(lcPrint).noquote() << "printer scan failed:" << answer.error().code
                                     << answer.error().message;
        co_return devices; // what was seen so far, in the order first seen
    }
    // The answer repeats the final results; events may have missed none or some.
    record(answer.value());
    // Descending order puts -50 before -70; the stable sort keeps equally strong devices in the
    // order first seen.
    std::stable_sort(devices.begin(), devices.end(), [](const PrinterDevice& a, const PrinterDevice& b) {
        return a.rssi.value_or(kMissingRssi) > b.rssi.value_or(kMissingRssi);
    });
    co_return devices;
}

QCoro::Task<PrintOutcome> BluetoothPrinter::connectTo(PrinterDevice device) {
    QPointer<BluetoothPrinter> self(this);
    platform::BleCentralClient client = m_client;
    // Counting up makes a connect that is still waiting see a different number and give up.
    // release() leaves the counter alone, so this attempt stays valid across the wait below unless
    // another operation starts.
    const int attempt = ++m_attempt;
    setState(PrinterConnState::connecting);
    co_await release();
    if (!self || attempt != m_attempt)
        co_return PrintOutcome::failure(kConnectFailed);

    const platform::BleStatus linked = co_await client.connect(device.id, kPrinterConnectTimeout);
    if (!self || attempt != m_attempt) {
        // Overtaken while the link came up: give this link up unless the
        // newer operation is using the same device.
        if (linked && (!self || m_handle != device.id))
            co_await client.disconnect(device.id);
        co_return PrintOutcome::failure(kConnectFailed);
    }
    if (!linked) {
        qCWarning(lcPrint).noquote() << "printer connection failed:" << linked.error().code
                                     << linked.error().message;
        co_return co_await failConnect(self, attempt, friendlyError(errorText(linked.error())));
    }

    // Set before discovery, so that release() can close the link if discovery fails or a newer
    // operation takes over. Printing stays refused until the characteristic is known and the state
    // is connected.
    m_handle = device.id;
    // Counts links rather than devices: after a reconnect to the same printer the id is equal but
    // the number is not, so an old job still stops.
    ++m_link;
    m_current = device;
    Q_EMIT changed();
    const QString id = device.id;
    m_subscription = client.onConnectionState(this, id, [this, id](bool connected) {
        // The id check ignores news of a device that is no longer held. The handle stays set after
        // a drop, so a later release() still disconnects it.
        if (!connected && m_handle == id) {
            qCWarning(lcPrint).noquote() << "the printer link dropped";
            setState(PrinterConnState::disconnected);
        }
    });

    const auto services = co_await client.discoverServices(id);
    if (!self || attempt != m_attempt)
        co_return PrintOutcome::failure(kConnectFailed); // the newer operation released this link
    if (!services) {
        qCWarning(lcPrint).noquote() << "printer service discovery failed:" << services.error().code
                                     << services.error().message;
        co_return co_await failConnect(self, attempt, friendlyError(errorText(services.error())));
    }

    std::optional<PrinterCharacteristic> characteristic = pickWritableCharacteristic(services.value());
    if (!characteristic) {
        qCWarning(lcPrint).noquote() << "the connected device has no writable characteristic in"
                                     << services.value().size() << "services";
        co_return co_await failConnect(self, attempt, kNoWritableChannel);
    }
    m_characteristic = std::move(characteristic);
    setState(PrinterConnState::connected);
    co_return PrintOutcome::success();
}

QCoro::Task<PrintOutcome> BluetoothPrinter::failConnect(QPointer<BluetoothPrinter> self, int attempt,
                                                        QString message) {
    if (self && attempt == m_attempt) {
        // release() may leave the state at disconnected, so error is set after it. The check is
        // repeated because another connect or disconnect may start during this wait, and its state
        // must not be overwritten.
        co_await release();
        if (self && attempt == m_attempt)
            setState(PrinterConnState::error);
    }
    co_return PrintOutcome::failure(std::move(message));
}

QCoro::Task<PrintOutcome> BluetoothPrinter::sendBytes(QByteArray bytes) {
    QPointer<BluetoothPrinter> self(this);
    if (!isConnected() || !m_characteristic)
        co_return PrintOutcome::failure(kNotConnected);
    // Copied before the first wait, since a connect or disconnect may change or clear these
    // members meanwhile, and the printer itself may be destroyed.
    platform::BleCentralClient client = m_client;
    const QString id = *m_handle;
    const PrinterCharacteristic target = *m_characteristic;
    const int link = m_link;
    const Pause pause = m_pause;
    const auto stillOurLink = [&self, link] {
        return self && self->isConnected() && self->m_link == link;
    };

    // A job of 250 bytes goes out as 100, 100 and 50, as mid() stops at the end of the data. An
    // empty job writes nothing and succeeds, provided a printer is connected.
    for (qsizetype offset = 0; offset < bytes.size(); offset += kPrintChunkSize) {
        // The link dropped or was replaced between chunks: the rest of this
        // job must not go out, least of all to another printer.
        if (!stillOurLink()) {
            qCWarning(lcPrint).noquote() << "print job cut off at byte" << offset << "of" << bytes.size()
                                         << ": the printer link is gone";
            co_return PrintOutcome::failure(kNotConnected);
        }
        const QByteArray chunk = bytes.mid(offset, kPrintChunkSize);
        const platform::BleStatus written =
            co_await client.write(id, target.serviceUuid, target.uuid, chunk, target.writeWithoutResponse);
        if (!written) {
            qCWarning(lcPrint).noquote() << "printer write failed at byte" << offset << "of" << bytes.size()
                                         << ":" << written.error().code << written.error().message;
            const QString message = friendlyError(errorText(written.error()));
            // Only the link this job wrote to is marked as failed; a newer connection keeps its
            // state. isConnected() is not asked, so a link that dropped during the write also ends
            // in error.
            if (self && self->m_link == link && self->m_handle == id)
                self->setState(PrinterConnState::error);
            co_return PrintOutcome::failure(message);
        }
        co_await pause(kPrintChunkPause);
    }
    co_return PrintOutcome::success();
}

QCoro::Task<void> BluetoothPrinter::disconnect() {
    // Makes a connect under way see that it was overtaken. release() cannot do this itself,
    // because connectTo() calls it in the middle of its own attempt.
    ++m_attempt;
    co_await release();
}

QCoro::Task<void> BluetoothPrinter::release() {
    QPointer<BluetoothPrinter> self(this);
    platform::BleCentralClient client = m_client;
    // Unsubscribed before the link is closed, so that a deliberate disconnect is not reported as a
    // dropped link.
    if (m_subscription)
        client.cancel(*std::exchange(m_subscription, std::nullopt));
    m_characteristic.reset();
    // Dropped before the wait, so nothing started meanwhile loses its own link.
    const std::optional<QString> handle = std::exchange(m_handle, std::nullopt);
    const int attempt = m_attempt;
    if (handle) {
        Q_EMIT changed();
        co_await client.disconnect(*handle); // errors are of no use here
        // A connect or disconnect begun during the wait owns the state by now, so this call leaves
        // it alone.
        if (!self || attempt != m_attempt)
            co_return;
    }
    if (m_state != PrinterConnState::error)
        setState(PrinterConnState::disconnected);
}

std::optional<PrinterCharacteristic>
BluetoothPrinter::pickWritableCharacteristic(const QList<platform::BleService>& services) {
    std::optional<PrinterCharacteristic> fallback;
    for (const platform::BleService& service : services) {
        const bool preferred = isPreferredService(service.uuid);
        for (const platform::BleCharacteristic& characteristic : service.characteristics) {
            if (!characteristic.write && !characteristic.writeWithoutResponse)
                continue;
            PrinterCharacteristic candidate{service.uuid, characteristic.uuid, characteristic.write,
                                            characteristic.writeWithoutResponse};
            // Only this case ends the search early. A characteristic of a preferred service that
            // can only be written without response is merely a fallback candidate, and an earlier
            // writable one from any service goes before it.
            if (preferred && characteristic.write)
                return candidate;
            if (!fallback)
                fallback = std::move(candidate);
        }
    }
    return fallback;
}

QString BluetoothPrinter::friendlyError(const QString& errorText) {
    // The first match wins, so the order of the checks matters: "timeout: device not found" gives
    // the timeout text. Text that matches no keyword gets the general connection failure, even
    // when it came from a write.
    const QString text = errorText.toLower();
    if (text.contains(u"permission"_s) || text.contains(u"unauthorized"_s))
        return u"缺少蓝牙权限，请在系统设置中授权"_s;
    if (text.contains(u"timeout"_s))
        return u"连接超时，请靠近打印机后重试"_s;
    // "notfound" is how the Bluetooth service spells its own code.
    if (text.contains(u"not found"_s) || text.contains(u"notfount"_s) || text.contains(u"notfound"_s))
        return u"找不到该打印机，请确认已开机"_s;
    if (text.contains(u"busy"_s))
        return u"打印机忙，请稍后重试"_s;
    return kConnectFailed;
}

/*
 * Answers Bluetooth LE calls that arrive over a method channel, using either the real radio or
 * simulated printers that need no adapter. An incoming call passes through handle(), which wraps
 * its reply in an Answer and hands it to the function for that method; the answer is often given
 * later, from a link callback, a radio signal or a timer. One scan at a time lives in m_scan, and
 * connections live in m_links by remoteId, marked up once opened. Scan progress and connection
 * changes also go out on a separate event channel. A device must be connected before its services
 * are discovered or written to.
 */
#include "ble_central_plugin.h"

#include "ble_link.h"
#include "ble_radio.h"
#include "qt_ble_radio.h"
#include "virtual_printer.h"

#include <engine/messenger.h>
#include <engine/plugin_registry.h>

#include <QDir>
#include <QHash>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
const QString kChannel = u"tallyport/ble_central"_s;
const QString kEventChannel = u"tallyport/ble_central/events"_s;
const QString kVirtualPrinterKey = u"dev_virtual_printer"_s;
constexpr int kDefaultScanTimeoutMs = 8000;
constexpr int kDefaultConnectTimeoutMs = 12000;
// A scan that only lists the virtual printers still takes a moment, as a
// radio scan would, so the screens show their scanning state.
constexpr int kVirtualScanMs = 500;
// The radio reports the end of its own timed scan; this much later the
// service ends it regardless.
constexpr int kScanGraceMs = 2000;

engine::MethodReply failure(const BleError& error) {
    return engine::MethodReply::failure(error.code, error.message);
}

BleError badArguments(const QString& message) {
    return {u"badArguments"_s, message};
}

// A positive whole number of milliseconds, or the default when absent.
std::optional<int> timeoutArgument(const QVariantMap& arguments, int fallback) {
    const auto it = arguments.constFind(u"timeoutMs"_s);
    if (it == arguments.constEnd() || it->isNull())
        return fallback;
    bool ok = false;
    const double value = it->toDouble(&ok);
    if (!ok || it->typeId() == QMetaType::QString || it->typeId() == QMetaType::Bool || value <= 0 ||
        value > std::numeric_limits<int>::max() || value != double(qint64(value)))
        return std::nullopt;
    return int(value);
}

// A remoteId that is not text is not converted: it gives an empty string, which the callers treat
// like a missing one.
QString remoteIdArgument(const QVariantMap& arguments) {
    const QVariant id = arguments.value(u"remoteId"_s);
    return id.typeId() == QMetaType::QString ? id.toString() : QString();
}
} // namespace

// One call's reply, answered at most once whichever of the device, a time
// limit or the service's end comes first.
class BleCentralPlugin::Answer {
public:
    explicit Answer(engine::ReplyFn reply)
        : m_reply(std::move(reply)) {}
    void operator()(engine::MethodReply reply) {
        // The flag is set before the reply runs, so a second answer that comes while the first is
        // being delivered is dropped as well.
        if (std::exchange(m_done, true))
            return;
        m_reply(std::move(reply));
    }
    void fail(const BleError& error) { (*this)(failure(error)); }
    bool done() const { return m_done; }

private:
    engine::ReplyFn m_reply;
    bool m_done = false;
};

// The scan under way. indexById gives a device's position in results; entries are appended or
// replaced but not removed, so a stored position stays right for the whole scan. The serial tells
// this scan from earlier ones whose timers are still pending.
struct BleCentralPlugin::Scan {
    AnswerPtr answer;
    int serial = 0;
    bool radioRunning = false;
    QList<BleScanResult> results; // in the order first seen
    QHash<QString, qsizetype> indexById;
};

void BleCentralPlugin::registerWith(engine::PluginRegistrar* registrar) {
    // Not a leak: the registrar's owner becomes the QObject parent and deletes the service with
    // itself.
    new BleCentralPlugin(registrar->messenger(), registrar->owner(), std::make_unique<QtBleRadio>(),
                         BleCentralOptions{});
}

BleCentralPlugin::BleCentralPlugin(engine::Messenger& messenger, QObject* parent,
                                   std::unique_ptr<BleRadio> radio, BleCentralOptions options)
    : QObject(parent)
    , m_messenger(messenger)
    , m_radio(std::move(radio))
    , m_options(options) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // The preference service's file, found the way that service finds it.
    m_settingsPath = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                         .filePath(u"Tallyport/Tallyport.conf"_s);
#endif
    m_jobsFolder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(u"printer-jobs"_s);

    connect(m_radio.get(), &BleRadio::deviceSeen, this,
            [this](const BleScanResult& result) { recordScanResults({result}); });
    connect(m_radio.get(), &BleRadio::scanStopped, this, [this](const QString&) {
        // A failed scan still answers what it found: the caller has no use
        // for the reason, only for the devices.
        if (m_scan) {
            // Cleared first, so that finishScan() does not tell a radio that has already stopped
            // to stop again.
            m_scan->radioRunning = false;
            finishScan(m_scan->serial);
        }
    });

    // The destructor does not take this handler back, so the guarded pointer lets a call that
    // comes after the service is gone get an "unavailable" answer instead of reaching a deleted
    // object.
    messenger.setMethodHandler(kChannel, [self = QPointer<BleCentralPlugin>(this)](const QString& method,
                                                                                   const QVariant& arguments,
                                                                                   engine::ReplyFn reply) {
        if (!self) {
            reply(engine::MethodReply::failure(u"unavailable"_s, u"The Bluetooth service has stopped"_s));
            return;
        }
        self->handle(method, arguments, reply);
    });
    messenger.setEventStreamHandler(kEventChannel, {});
}

// The order matters. The radio's signals are cut first so that none of them can end the scan
// halfway through; then the waiting calls are failed, the scan's among them; the links go last,
// when whatever they still report meets an Answer that is already done.
BleCentralPlugin::~BleCentralPlugin() {
    m_radio->disconnect(this);
    for (const auto& weak : m_outstanding)
        if (const AnswerPtr answer = weak.lock())
            answer->fail({u"unavailable"_s, u"The Bluetooth service has stopped"_s});
    // Emptying m_links before the loop means that a callback run while a link is being deleted
    // finds no entry for it.
    m_scan.reset();
    // Links answer their waiting calls as they go; those are all answered now.
    const auto links = std::exchange(m_links, {});
    for (const auto& [id, entry] : links) {
        entry.link->disconnect(this);
        delete entry.link;
    }
}

// The settings are opened anew on each call, so a changed preference counts from the next call
// without a restart. With no path set, the platform's native store is read instead of the file.
bool BleCentralPlugin::virtualPrinterEnabled() const {
    const auto settings = m_settingsPath.isEmpty()
                              ? std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                            u"Tallyport"_s, u"Tallyport"_s)
                              : std::make_unique<QSettings>(m_settingsPath, QSettings::IniFormat);
    const QVariant value = settings->value(kVirtualPrinterKey);
    // Only a plain yes turns it on: written as a bool, or read back from the file as "true".
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // An INI file hands its values back as text, hence the string comparison. "TRUE" turns the
    // printers on; "1" and "yes" do not.
    return value.typeId() == QMetaType::QString &&
           value.toString().compare(u"true"_s, Qt::CaseInsensitive) == 0;
}

// Wraps a reply and remembers it weakly, so that the destructor can fail the calls still waiting.
// The callbacks and timers of a call own its Answer. Finished entries are swept out here, on each
// new call, which keeps the list from growing; done() is checked too because a timeout timer can
// hold an Answer long after it was given.
BleCentralPlugin::AnswerPtr BleCentralPlugin::track(const engine::ReplyFn& reply) {
    std::erase_if(m_outstanding, [](const std::weak_ptr<Answer>& weak) {
        const AnswerPtr answer = weak.lock();
        return !answer || answer->done();
    });
    auto answer = std::make_shared<Answer>(reply);
    m_outstanding.push_back(answer);
    return answer;
}

void BleCentralPlugin::handle(const QString& method, const QVariant& arguments,
                              const engine::ReplyFn& reply) {
    const AnswerPtr answer = track(reply);
    // Missing arguments count as an empty map. Another type is refused here because toMap() would
    // turn a list, for example, into an empty map and hide the caller's mistake.
    if (!arguments.isNull() && arguments.typeId() != QMetaType::QVariantMap) {
        answer->fail(badArguments(u"%1 takes a map of arguments"_s.arg(method)));
        return;
    }
    const QVariantMap args = arguments.toMap();
    if (method == u"adapterState"_s)
        (*answer)(engine::MethodReply::success(adapterState()));
    else if (method == u"scan"_s)
        scan(args, answer);
    else if (method == u"stopScan"_s)
        stopScan(answer);
    else if (method == u"connect"_s)
        connectDevice(args, answer);
    else if (method == u"discoverServices"_s)
        discoverServices(args, answer);
    else if (method == u"write"_s)
        write(args, answer);
    else if (method == u"disconnect"_s)
        disconnectDevice(args, answer);
    else
        answer->fail({QString::fromLatin1(engine::kNotImplemented),
                      u"The Bluetooth service has no method %1"_s.arg(method)});
}

QString BleCentralPlugin::adapterState() const {
    // The virtual printers need no radio: with them on, there is always an adapter to scan with.
    return virtualPrinterEnabled() ? u"on"_s : m_radio->adapterState();
}

// Starts a scan and leaves the call waiting: finishScan() answers it with the devices found.
// Sightings go out as events in the meantime. A second scan during the first is refused as busy
// rather than joined to it.
void BleCentralPlugin::scan(const QVariantMap& arguments, const AnswerPtr& answer) {
    const auto timeoutMs = timeoutArgument(arguments, kDefaultScanTimeoutMs);
    if (!timeoutMs)
        return answer->fail(badArguments(u"scan needs timeoutMs: a positive whole number"_s));
    if (m_scan)
        return answer->fail({u"busy"_s, u"Busy: a scan is already running"_s});

    const bool virtualOn = virtualPrinterEnabled();
    const bool radioOn = m_radio->adapterState() == u"on"_s;
    if (!virtualOn && !radioOn) {
        // Nothing to scan with: say so at once rather than pretend to wait.
        sendEvent({{u"event"_s, u"isScanning"_s}, {u"value"_s, false}});
        (*answer)(engine::MethodReply::success(QVariantList{}));
        return;
    }

    // Timers of finished scans are not cancelled, so the serial makes them harmless. If scan 1 is
    // stopped early and scan 2 starts, the timer of scan 1 calls finishScan(1), which sees serial
    // 2 and returns.
    const int serial = ++m_scanSerial;
    m_scan = std::make_unique<Scan>();
    m_scan->answer = answer;
    m_scan->serial = serial;
    sendEvent({{u"event"_s, u"isScanning"_s}, {u"value"_s, true}});
    if (virtualOn) {
        QList<BleScanResult> virtuals;
        for (const VirtualPrinterModel& model : virtualPrinters())
            virtuals.append({model.remoteId, model.name, model.rssi});
        recordScanResults(virtuals);
    }
    // Without the radio the scan lasts 500 ms at most: a timeout of 8000 gives 500, a timeout of
    // 300 stays 300.
    int endAfterMs = std::min(*timeoutMs, kVirtualScanMs);
    if (radioOn) {
        // Set before startScan(), because the radio may report its stop from inside that call, and
        // the handler then clears the flag and ends the scan. After the call m_scan may be gone,
        // or may already be a newer scan, hence the serial check below.
        m_scan->radioRunning = true;
        m_radio->startScan(*timeoutMs);
        // The radio may have given up inside startScan().
        if (!m_scan || m_scan->serial != serial)
            return;
        // The default 8000 ms becomes 10000 ms here. The sum is made in 64 bits and capped, as a
        // timeout close to the largest int would overflow when the grace time is added.
        endAfterMs =
            int(std::min<qint64>(qint64(*timeoutMs) + kScanGraceMs, std::numeric_limits<int>::max()));
    }
    QTimer::singleShot(endAfterMs, this, [this, serial] { finishScan(serial); });
}

void BleCentralPlugin::recordScanResults(const QList<BleScanResult>& results) {
    // A sighting that arrives after the scan has ended is dropped.
    if (!m_scan)
        return;
    // The event carries just the devices of this batch, repeats included; the full list without
    // repeats is the answer of the scan call.
    QVariantList batch;
    for (const BleScanResult& result : results) {
        // A later sighting of the same device replaces the earlier one in place.
        const auto known = m_scan->indexById.constFind(result.remoteId);
        if (known != m_scan->indexById.constEnd()) {
            m_scan->results[*known] = result;
        } else {
            // The size before the append is the new entry's position: the first device gets 0.
            m_scan->indexById.insert(result.remoteId, m_scan->results.size());
            m_scan->results.append(result);
        }
        batch.append(toVariant(result));
    }
    sendEvent({{u"event"_s, u"scanResults"_s}, {u"results"_s, batch}});
}

// Ends the scan and answers its call. The radio's stop signal, the timer and stopScan() all lead
// here; the first one wins, and the others find no scan or a different serial.
void BleCentralPlugin::finishScan(int serial) {
    if (!m_scan || m_scan->serial != serial)
        return;
    // Taken out of m_scan before anything else is called, so a stop signal from the radio finds
    // nothing to end, and a listener that starts a new scan on the event or the answer is not told
    // busy.
    const std::unique_ptr<Scan> scan = std::move(m_scan);
    if (scan->radioRunning)
        m_radio->stopScan(); // its scanStopped finds no scan left to end
    QVariantList devices;
    for (const BleScanResult& result : std::as_const(scan->results))
        devices.append(toVariant(result));
    sendEvent({{u"event"_s, u"isScanning"_s}, {u"value"_s, false}});
    (*scan->answer)(engine::MethodReply::success(devices));
}

// A running scan is finished first, so its own call is answered with the devices found so far
// before this one succeeds. With no scan running, the call still succeeds as long as there is
// something to scan with.
void BleCentralPlugin::stopScan(const AnswerPtr& answer) {
    if (m_scan) {
        finishScan(m_scan->serial);
    } else if (!virtualPrinterEnabled() && m_radio->adapterState() != u"on"_s) {
        return answer->fail({u"adapterOff"_s, u"The Bluetooth adapter is off or missing"_s});
    }
    (*answer)(engine::MethodReply::success(true));
}

std::unique_ptr<BleLink> BleCentralPlugin::createLink(const QString& remoteId, BleError& error) {
    if (const VirtualPrinterModel* model = findVirtualPrinter(remoteId)) {
        if (!virtualPrinterEnabled()) {
            error = {u"unknownDevice"_s,
                     u"Device %1 not found: the virtual printers are off"_s.arg(remoteId)};
            return nullptr;
        }
        return std::make_unique<VirtualPrinterLink>(*model, m_jobsFolder, m_options.jobIdleGap);
    }
    // The link is made before the adapter is checked, so a malformed identifier is reported as
    // unknownDevice even while the radio is off. The unused link is freed on return.
    auto link = m_radio->createLink(remoteId);
    if (!link) {
        error = {u"unknownDevice"_s,
                 u"Device %1 not found: not a Bluetooth device identifier"_s.arg(remoteId)};
        return nullptr;
    }
    if (m_radio->adapterState() != u"on"_s) {
        error = {u"adapterOff"_s, u"The Bluetooth adapter is off or missing"_s};
        return nullptr;
    }
    return link;
}

// Finds the entry for a device, or the error that best explains why there is none. With
// forDisconnect, a valid device without a connection gives a null pointer, meaning there is
// nothing to do. The pointer leads into m_links and must not be used after its entry is erased.
std::variant<BleCentralPlugin::Link*, BleError> BleCentralPlugin::linkFor(const QString& remoteId,
                                                                          bool forDisconnect) {
    if (remoteId.isEmpty())
        return badArguments(u"remoteId must be non-empty text"_s);
    const auto it = m_links.find(remoteId);
    // An existing entry is returned before the other checks, so a link can still be closed after
    // the adapter or the virtual printers were switched off.
    if (it != m_links.end())
        return &it->second;
    if (findVirtualPrinter(remoteId)) {
        if (!virtualPrinterEnabled())
            return BleError{u"unknownDevice"_s,
                            u"Device %1 not found: the virtual printers are off"_s.arg(remoteId)};
    } else if (!m_radio->createLink(remoteId)) {
        return BleError{u"unknownDevice"_s,
                        u"Device %1 not found: not a Bluetooth device identifier"_s.arg(remoteId)};
    } else if (m_radio->adapterState() != u"on"_s) {
        return BleError{u"adapterOff"_s, u"The Bluetooth adapter is off or missing"_s};
    }
    if (forDisconnect)
        return static_cast<Link*>(nullptr);
    return BleError{u"notConnected"_s, u"Device %1 is not connected"_s.arg(remoteId)};
}

// Opens a link and answers when it is up, has failed or has timed out. The entry goes into m_links
// as not yet up before open() is called, so a second connect meanwhile is told busy, while a
// connect to a device that is already up succeeds at once.
void BleCentralPlugin::connectDevice(const QVariantMap& arguments, const AnswerPtr& answer) {
    const QString remoteId = remoteIdArgument(arguments);
    const auto timeoutMs = timeoutArgument(arguments, kDefaultConnectTimeoutMs);
    if (remoteId.isEmpty() || !timeoutMs)
        return answer->fail(
            badArguments(u"connect needs remoteId (text) and timeoutMs (a positive whole number)"_s));
    if (const auto it = m_links.find(remoteId); it != m_links.end()) {
        if (it->second.up)
            return (*answer)(engine::MethodReply::success(true));
        return answer->fail({u"busy"_s, u"Busy: a connection to %1 is already under way"_s.arg(remoteId)});
    }
    BleError error;
    std::unique_ptr<BleLink> created = createLink(remoteId, error);
    if (!created)
        return answer->fail(error);

    // Ownership passes from the smart pointer to this object as QObject parent; m_links holds a
    // plain pointer, so the paths that erase an entry also have to dispose of its link.
    BleLink* link = created.release();
    link->setParent(this);
    m_links[remoteId] = {link, false};
    connect(link, &BleLink::dropped, this, [this, remoteId, link] { dropLink(remoteId, link); });

    // Compares the link as well as the remoteId: after a disconnect and a new connect, the same
    // remoteId may belong to another link, which late callbacks of the old one must not touch.
    auto isCurrent = [this, remoteId, link] {
        const auto it = m_links.find(remoteId);
        return it != m_links.end() && it->second.link == link;
    };
    // The link is the timer's context, so deleting the link cancels the timer. After a successful
    // open the answer is done, and the timer leaves the connection alone.
    QTimer::singleShot(*timeoutMs, link, [this, answer, remoteId, link, isCurrent, ms = *timeoutMs] {
        if (answer->done() || !isCurrent())
            return;
        answer->fail(
            {u"timeout"_s, u"Connection timeout: %1 did not answer within %2 ms"_s.arg(remoteId).arg(ms)});
        m_links.erase(remoteId);
        // Cut before close(), so that a dropped signal from the closing link does not reach
        // dropLink(). The link is deleted once it reports that it has closed.
        link->disconnect(this);
        link->close([link] { link->deleteLater(); });
    });
    link->open([this, answer, remoteId, link, isCurrent](const std::optional<BleError>& openError) {
        // The entry was taken away while the link was opening. After a disconnect this gives the
        // waiting connect its answer; after a timeout the answer is already given and this changes
        // nothing.
        if (!isCurrent())
            return answer->fail({u"disconnected"_s, u"The connection to %1 was given up"_s.arg(remoteId)});
        if (openError) {
            // Erasing the entry lets the caller try again without being told busy. deleteLater()
            // is used because this code runs inside a callback of the link itself.
            m_links.erase(remoteId);
            link->disconnect(this);
            link->deleteLater();
            return answer->fail(*openError);
        }
        // Marked up before the event and the answer, so that a caller who writes as soon as it
        // hears of the connection finds the link ready.
        m_links[remoteId].up = true;
        sendConnectionState(remoteId, true);
        (*answer)(engine::MethodReply::success(true));
    });
}

// Gives the entry of a link that is up. On failure it has already answered the call and returns
// null, so the caller just returns.
const BleCentralPlugin::Link* BleCentralPlugin::connectedLink(const QVariantMap& arguments, Answer& answer) {
    const auto found = linkFor(remoteIdArgument(arguments), false);
    if (const auto* error = std::get_if<BleError>(&found)) {
        answer.fail(*error);
        return nullptr;
    }
    const Link* entry = std::get<Link*>(found);
    if (!entry->up) {
        answer.fail({u"notConnected"_s, u"The connection is still under way"_s});
        return nullptr;
    }
    return entry;
}

void BleCentralPlugin::discoverServices(const QVariantMap& arguments, const AnswerPtr& answer) {
    const Link* entry = connectedLink(arguments, *answer);
    if (!entry)
        return;
    // The timeout answers the call but neither cancels the discovery nor closes the link; a result
    // that comes later is ignored by the Answer. The timer is started first, so it is already in
    // place if the link replies at once.
    QTimer::singleShot(m_options.discoveryTimeout, this, [answer, ms = m_options.discoveryTimeout.count()] {
        answer->fail({u"timeout"_s, u"Service discovery timeout after %1 ms"_s.arg(ms)});
    });
    entry->link->discoverServices([answer](const BleServicesOrError& result) {
        if (const auto* error = std::get_if<BleError>(&result))
            return answer->fail(*error);
        (*answer)(engine::MethodReply::success(toVariant(std::get<QList<BleService>>(result))));
    });
}

// The arguments are checked before the connection, so a malformed write gets badArguments even
// when the device is not connected. The value must be a byte array, not text; without
// withoutResponse, the write asks for an acknowledgement.
void BleCentralPlugin::write(const QVariantMap& arguments, const AnswerPtr& answer) {
    const QString serviceUuid = normalizedUuid(arguments.value(u"serviceUuid"_s).toString());
    const QString characteristicUuid = normalizedUuid(arguments.value(u"characteristicUuid"_s).toString());
    const QVariant value = arguments.value(u"value"_s);
    const QVariant withoutResponse = arguments.value(u"withoutResponse"_s, false);
    if (serviceUuid.isEmpty() || characteristicUuid.isEmpty() || value.typeId() != QMetaType::QByteArray ||
        withoutResponse.typeId() != QMetaType::Bool)
        return answer->fail(
            badArguments(u"write needs remoteId, serviceUuid, characteristicUuid, value (bytes) "
                         u"and optionally withoutResponse (bool)"_s));
    const Link* entry = connectedLink(arguments, *answer);
    if (!entry)
        return;
    // As with discovery, the link stays up after a timeout and a late acknowledgement is ignored.
    // The caller therefore cannot conclude from the timeout that the bytes did not arrive.
    QTimer::singleShot(m_options.writeTimeout, this, [answer, ms = m_options.writeTimeout.count()] {
        answer->fail({u"timeout"_s, u"Write timeout: no acknowledgement within %1 ms"_s.arg(ms)});
    });
    entry->link->write(serviceUuid, characteristicUuid, value.toByteArray(), withoutResponse.toBool(),
                       [answer](const std::optional<BleError>& error) {
                           if (error)
                               return answer->fail(*error);
                           (*answer)(engine::MethodReply::success(true));
                       });
}

void BleCentralPlugin::disconnectDevice(const QVariantMap& arguments, const AnswerPtr& answer) {
    const QString remoteId = remoteIdArgument(arguments);
    const auto found = linkFor(remoteId, true);
    if (const auto* error = std::get_if<BleError>(&found))
        return answer->fail(*error);
    const Link* entry = std::get<Link*>(found);
    if (!entry)
        return (*answer)(engine::MethodReply::success(true));
    // Both values are copied out because the erase below ends the entry they come from.
    BleLink* link = entry->link;
    const bool wasUp = entry->up;
    // Erased before the close finishes: an open still under way then sees that it is no longer
    // current, and the remoteId is free for a new connection at once.
    m_links.erase(remoteId);
    link->disconnect(this);
    // The close may finish after the service is gone, hence the guarded pointer. A link that had
    // not come up was not announced as connected, so no disconnected event is sent for it.
    link->close([self = QPointer<BleCentralPlugin>(this), answer, remoteId, link, wasUp] {
        link->deleteLater();
        if (self && wasUp)
            self->sendConnectionState(remoteId, false);
        (*answer)(engine::MethodReply::success(true));
    });
}

// Handles a link that reports its own loss. The pointer is compared so that a signal from an old
// link cannot remove a newer connection to the same device. Later calls for the device then get an
// error from linkFor().
void BleCentralPlugin::dropLink(const QString& remoteId, BleLink* link) {
    const auto it = m_links.find(remoteId);
    if (it == m_links.end() || it->second.link != link)
        return;
    m_links.erase(it);
    link->disconnect(this);
    link->deleteLater();
    sendConnectionState(remoteId, false);
}

void BleCentralPlugin::sendConnectionState(const QString& remoteId, bool connected) {
    sendEvent({{u"event"_s, u"connectionState"_s},
               {u"remoteId"_s, remoteId},
               {u"state"_s, connected ? u"connected"_s : u"disconnected"_s}});
}

// The single way out for events. The "event" key names the kind and decides the other keys:
// isScanning has a value, scanResults has results, and connectionState has remoteId and state.
void BleCentralPlugin::sendEvent(const QVariantMap& event) {
    m_messenger.sendEvent(kEventChannel, event);
}

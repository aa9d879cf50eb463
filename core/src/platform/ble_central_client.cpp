/*
 * Drives Bluetooth through a message channel: each operation packs its arguments into a map, goes
 * through call() with a time limit, and has the answer unpacked into typed values or a BleError.
 * Events take a second channel, on which each listener receives the whole stream and picks out its
 * own kind by the "event" entry. Both paths share the messenger, held through a QPointer, so once
 * it is destroyed calls fail with "unavailable" and new listeners get id 0.
 */
#include "platform/ble_central_client.h"

#include "platform/channel_call.h"

#include <engine/messenger.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace platform {

namespace {

const QString kChannel = u"tallyport/ble_central"_s;
const QString kEventChannel = u"tallyport/ble_central/events"_s;

// The service bounds its own waits; these only catch a service that never
// answers at all, so they sit well beyond its limits.
constexpr std::chrono::milliseconds kSlack = 10s;
constexpr std::chrono::milliseconds kShortCallLimit = 10s;
constexpr std::chrono::milliseconds kDiscoveryLimit = 30s;
constexpr std::chrono::milliseconds kWriteLimit = 20s;

BleError serviceGone() {
    return {u"unavailable"_s, u"The Bluetooth service is gone"_s};
}

// Reads the result list of both the scan answer and the "scanResults" event, so the two must keep
// the same entry names. A value that is not a list gives an empty result.
QList<BleScanResult> scanResultsOf(const QVariant& value) {
    QList<BleScanResult> results;
    const QVariantList list = value.toList();
    results.reserve(list.size());
    for (const QVariant& item : list) {
        const QVariantMap map = item.toMap();
        // The flag separates a missing or unreadable strength from a real 0, since toInt returns 0
        // in both cases.
        bool hasRssi = false;
        const int rssi = map.value(u"rssi"_s).toInt(&hasRssi);
        results.append({map.value(u"remoteId"_s).toString(), map.value(u"name"_s).toString(),
                        hasRssi ? std::optional<int>(rssi) : std::nullopt});
    }
    return results;
}

QList<BleService> servicesOf(const QVariant& value) {
    QList<BleService> services;
    for (const QVariant& serviceItem : value.toList()) {
        const QVariantMap serviceMap = serviceItem.toMap();
        // UUIDs are brought to their full form here, at the point of entry, so that callers can
        // compare them whichever form the service used. A missing write flag below reads as false.
        BleService service{BleCentralClient::fullUuid(serviceMap.value(u"uuid"_s).toString()), {}};
        for (const QVariant& characteristicItem : serviceMap.value(u"characteristics"_s).toList()) {
            const QVariantMap map = characteristicItem.toMap();
            service.characteristics.append({BleCentralClient::fullUuid(map.value(u"uuid"_s).toString()),
                                            map.value(u"write"_s).toBool(),
                                            map.value(u"writeWithoutResponse"_s).toBool()});
        }
        services.append(std::move(service));
    }
    return services;
}

// Keeps only success or the error and drops any payload, for operations whose answer carries no
// data of interest.
BleStatus statusOf(const BleResult<QVariant>& answer) {
    if (!answer)
        return BleStatus(answer.error());
    return BleStatus(std::monostate{});
}

bool isEvent(const QVariantMap& event, const QString& kind) {
    return event.value(u"event"_s).toString() == kind;
}

} // namespace

BleCentralClient::BleCentralClient(engine::Messenger& messenger)
    : m_messenger(&messenger) {}

// The parameters are taken by value because the coroutine frame must own them while it is
// suspended; references to a caller's temporaries could dangle. After the wait only the local
// reply is read, no member.
QCoro::Task<BleResult<QVariant>> BleCentralClient::call(QString method, QVariantMap arguments,
                                                        std::chrono::milliseconds limit) {
    // The QPointer is null once the messenger has been destroyed, and dereferencing it below would
    // then be undefined.
    if (!m_messenger)
        co_return BleResult<QVariant>(serviceGone());
    const engine::MethodReply reply =
        co_await callChannelWithin(*m_messenger, kChannel, method, arguments, limit);
    if (reply.isError())
        co_return BleResult<QVariant>(BleError{reply.error().code, reply.error().message});
    co_return BleResult<QVariant>(reply.value());
}

QCoro::Task<BleAdapterState> BleCentralClient::adapterState() {
    const BleResult<QVariant> answer = co_await call(u"adapterState"_s, QVariantMap(), kShortCallLimit);
    // On failure value() is a default QVariant and the state an empty string, so reading it before
    // checking the answer does no harm.
    const QString state = answer.value().toString();
    if (answer && state == u"on"_s)
        co_return BleAdapterState::on;
    if (answer && state == u"off"_s)
        co_return BleAdapterState::off;
    co_return BleAdapterState::unavailable;
}

QCoro::Task<BleResult<QList<BleScanResult>>> BleCentralClient::scan(std::chrono::milliseconds timeout) {
    // The cast gives QVariant a type it can hold: the count's own type is chosen by the standard
    // library and may be long, for which QVariant has no constructor.
    const QVariantMap arguments{{u"timeoutMs"_s, qint64(timeout.count())}};
    // The wait here must outlast the scan itself: a 5 s scan is given 15 s, so the service
    // normally answers first and its results are not lost.
    const BleResult<QVariant> answer = co_await call(u"scan"_s, arguments, timeout + kSlack);
    if (!answer)
        co_return BleResult<QList<BleScanResult>>(answer.error());
    co_return BleResult<QList<BleScanResult>>(scanResultsOf(answer.value()));
}

QCoro::Task<BleStatus> BleCentralClient::stopScan() {
    co_return statusOf(co_await call(u"stopScan"_s, QVariantMap(), kShortCallLimit));
}

QCoro::Task<BleStatus> BleCentralClient::connect(QString remoteId, std::chrono::milliseconds timeout) {
    const QVariantMap arguments{{u"remoteId"_s, remoteId}, {u"timeoutMs"_s, qint64(timeout.count())}};
    co_return statusOf(co_await call(u"connect"_s, arguments, timeout + kSlack));
}

QCoro::Task<BleResult<QList<BleService>>> BleCentralClient::discoverServices(QString remoteId) {
    const QVariantMap arguments{{u"remoteId"_s, remoteId}};
    const BleResult<QVariant> answer = co_await call(u"discoverServices"_s, arguments, kDiscoveryLimit);
    if (!answer)
        co_return BleResult<QList<BleService>>(answer.error());
    co_return BleResult<QList<BleService>>(servicesOf(answer.value()));
}

// The UUIDs go out as given, without passing through fullUuid. The value is sent as one piece;
// splitting longer data is left to the caller.
QCoro::Task<BleStatus> BleCentralClient::write(QString remoteId, QString serviceUuid,
                                               QString characteristicUuid, QByteArray value,
                                               bool withoutResponse) {
    const QVariantMap arguments{{u"remoteId"_s, remoteId},
                                {u"serviceUuid"_s, serviceUuid},
                                {u"characteristicUuid"_s, characteristicUuid},
                                {u"value"_s, value},
                                {u"withoutResponse"_s, withoutResponse}};
    co_return statusOf(co_await call(u"write"_s, arguments, kWriteLimit));
}

QCoro::Task<BleStatus> BleCentralClient::disconnect(QString remoteId) {
    const QVariantMap arguments{{u"remoteId"_s, remoteId}};
    co_return statusOf(co_await call(u"disconnect"_s, arguments, kShortCallLimit));
}

// Returns the id that cancel() takes, or 0 when there is no messenger to listen on. An event that
// is not a map turns into an empty one, matches no kind and is ignored.
int BleCentralClient::onScanResults(QObject* context,
                                    std::function<void(const QList<BleScanResult>&)> onResults) {
    if (!m_messenger)
        return 0;
    return m_messenger->listen(kEventChannel, context,
                               [onResults = std::move(onResults)](const QVariant& event) {
                                   const QVariantMap map = event.toMap();
                                   if (isEvent(map, u"scanResults"_s))
                                       onResults(scanResultsOf(map.value(u"results"_s)));
                               });
}

int BleCentralClient::onScanning(QObject* context, std::function<void(bool)> onChange) {
    if (!m_messenger)
        return 0;
    return m_messenger->listen(kEventChannel, context,
                               [onChange = std::move(onChange)](const QVariant& event) {
                                   const QVariantMap map = event.toMap();
                                   if (isEvent(map, u"isScanning"_s))
                                       onChange(map.value(u"value"_s).toBool());
                               });
}

// The id is captured by copy because the listener outlives this call.
int BleCentralClient::onConnectionState(QObject* context, const QString& remoteId,
                                        std::function<void(bool)> onChange) {
    if (!m_messenger)
        return 0;
    return m_messenger->listen(
        kEventChannel, context, [remoteId, onChange = std::move(onChange)](const QVariant& event) {
            const QVariantMap map = event.toMap();
            // The channel carries the events of all devices, so the id must match as well, exactly
            // and including case. Any state other than "connected" is reported as false.
            if (isEvent(map, u"connectionState"_s) && map.value(u"remoteId"_s).toString() == remoteId)
                onChange(map.value(u"state"_s).toString() == u"connected"_s);
        });
}

void BleCentralClient::cancel(int listenerId) {
    // Ignoring 0 lets a caller pass on the id of a registration that never took place.
    if (m_messenger && listenerId != 0)
        m_messenger->cancelListening(listenerId);
}

// Trims and lower-cases first, so that later comparisons need not care about case. An empty text
// stays empty instead of being padded into a UUID made of zeros.
QString BleCentralClient::fullUuid(const QString& uuid) {
    const QString lower = uuid.trimmed().toLower();
    // 16- and 32-bit forms sit on the Bluetooth base UUID.
    if (!lower.isEmpty() && lower.size() <= 8 && !lower.contains(u'-'))
        return QString(8 - lower.size(), u'0') + lower + u"-0000-1000-8000-00805f9b34fb"_s;
    // Strips the braces that QUuid::toString writes by default: 38 characters become 36.
    if (lower.startsWith(u'{') && lower.endsWith(u'}'))
        return lower.mid(1, lower.size() - 2);
    return lower;
}

} // namespace platform

/*
 * Drives one Qt low-energy controller through connecting, service discovery, writing and closing,
 * and turns its signals into the callbacks the callers handed in. Waiting callbacks are kept in
 * members and taken out before they run, so a later signal finds nothing to answer twice.
 * Discovery needs a link that is up, and writing needs a finished discovery. When the controller
 * does not know the device, a scan runs once and the connection is tried again with what it found.
 * Losing the link, closing it or destroying the object answers whatever still waits with an error.
 */
#include "qt_ble_link.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothUuid>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// How long a requested disconnect may take before the link is given up as down.
constexpr int kCloseGraceMs = 3000;
// How long to look for a remembered device the adapter has not seen yet; the
// service's connect time limit cuts it shorter.
constexpr int kSearchMs = 15000;
// Payload of one packet: the MTU less the attribute protocol's header, at
// least what the smallest MTU (23) leaves.
constexpr qsizetype kAttHeader = 3;
constexpr qsizetype kMinimumPayload = 20;

// Gives the same spelling as normalizedUuid(), which lets write() find a service by plain string
// comparison.
QString uuidText(const QBluetoothUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toLower();
}

BleService describe(const QLowEnergyService& service) {
    BleService described{uuidText(service.serviceUuid()), {}};
    const auto characteristics = service.characteristics();
    for (const QLowEnergyCharacteristic& c : characteristics) {
        const auto p = c.properties();
        described.characteristics.append({uuidText(c.uuid()), p.testFlag(QLowEnergyCharacteristic::Read),
                                          p.testFlag(QLowEnergyCharacteristic::Write),
                                          p.testFlag(QLowEnergyCharacteristic::WriteNoResponse),
                                          p.testFlag(QLowEnergyCharacteristic::Notify),
                                          p.testFlag(QLowEnergyCharacteristic::Indicate)});
    }
    return described;
}
} // namespace

QtBleLink::QtBleLink(QBluetoothDeviceInfo device, QObject* parent)
    : BleLink(parent)
    , m_device(std::move(device)) {
    // Marks the device as low energy whatever description the caller passed in.
    m_device.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
}

QtBleLink::~QtBleLink() {
    // The controller and services go with us; nothing they say on the way out may reach us.
    for (QLowEnergyService* service : std::as_const(m_services))
        service->disconnect(this);
    // Signals are cut before the waiting callbacks run, and those run directly: a call queued on
    // this object would be discarded along with it.
    if (m_controller)
        m_controller->disconnect(this);
    if (m_search)
        m_search->disconnect(this);
    failPending({u"disconnected"_s, u"The Bluetooth service stopped"_s});
    for (auto& done : std::exchange(m_closeWaiters, {}))
        done();
}

// Runs `work` from the event loop, after the current call has returned. If `context` is destroyed
// first, the work is dropped.
void QtBleLink::later(QObject* context, std::function<void()> work) {
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

void QtBleLink::open(BleDone done) {
    // The controller pointer stays set after a failed attempt or a close, so a link object can be
    // opened once; another attempt needs a new object.
    if (m_controller || m_search) {
        later(this, [done = std::move(done)] {
            done(BleError{u"busy"_s, u"Busy: the link is already open"_s});
        });
        return;
    }
    m_openDone = std::move(done);
    startController();
}

// Runs for the first attempt and again after a successful search. The earlier controller is
// silenced before it is replaced, so none of its late signals are taken for the new one's.
void QtBleLink::startController() {
    if (m_controller) {
        m_controller->disconnect(this);
        m_controller->deleteLater();
    }
    m_controller = QLowEnergyController::createCentral(m_device, this);
    // Connected before connectToDevice(): a missing adapter reports from inside it.
    connect(m_controller, &QLowEnergyController::connected, this, &QtBleLink::onConnected);
    connect(m_controller, &QLowEnergyController::errorOccurred, this, &QtBleLink::onControllerError);
    connect(m_controller, &QLowEnergyController::disconnected, this, &QtBleLink::onDisconnected);
    connect(m_controller, &QLowEnergyController::discoveryFinished, this, &QtBleLink::onServicesFound);
    m_controller->connectToDevice();
}

void QtBleLink::searchThenConnect() {
    // BlueZ connects only to devices it has seen since it started; a printer
    // remembered from an earlier session has to be heard once first.
    // The failed controller stays quiet until the next one replaces it.
    m_controller->disconnect(this);
    auto* agent = new QBluetoothDeviceDiscoveryAgent(this);
    m_search = agent;
    agent->setLowEnergyDiscoveryTimeout(kSearchMs);
    // Finishing, cancelling and failing all mean that the device was not heard, so they share this
    // answer.
    auto giveUp = [this] {
        endSearch();
        finishOpen(BleError{u"notFound"_s, u"Device %1 not found nearby"_s.arg(deviceId())});
    };
    connect(agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
            [this](const QBluetoothDeviceInfo& info) {
                // Some platforms hide the hardware address and identify a device by a UUID
                // instead; a null address tells which of the two to compare.
                const bool same = m_device.address().isNull() ? info.deviceUuid() == m_device.deviceUuid()
                                                              : info.address() == m_device.address();
                if (!same)
                    return;
                // The search ends before the new attempt starts, so a second sighting of the
                // device cannot start another controller.
                endSearch();
                m_device = info;
                startController();
            });
    connect(agent, &QBluetoothDeviceDiscoveryAgent::finished, this, giveUp);
    connect(agent, &QBluetoothDeviceDiscoveryAgent::canceled, this, giveUp);
    connect(agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, giveUp);
    agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void QtBleLink::endSearch() {
    if (!m_search)
        return;
    // Disconnected before stop(), because stopping can emit `canceled`, which would run giveUp and
    // report the device as not found. Deletion is deferred since this may be running inside one of
    // the agent's own signals.
    m_search->disconnect(this);
    m_search->stop();
    m_search->deleteLater();
    m_search = nullptr;
}

void QtBleLink::finishOpen(const std::optional<BleError>& error) {
    // Never from inside open(): Qt reports some failures from inside connectToDevice().
    if (auto done = std::exchange(m_openDone, {}))
        later(this, [done, error] { done(error); });
}

void QtBleLink::onConnected() {
    m_up = true;
    finishOpen(std::nullopt);
}

QString QtBleLink::deviceId() const {
    return m_device.address().isNull() ? m_device.deviceUuid().toString(QUuid::WithoutBraces)
                                       : m_device.address().toString();
}

// Maps the controller's current error to a channel error code; whatever has no case of its own
// becomes connectFailed. Needs a controller to exist.
BleError QtBleLink::controllerError() const {
    const QString detail = m_controller->errorString();
    const QString id = deviceId();
    switch (m_controller->error()) {
    case QLowEnergyController::UnknownRemoteDeviceError:
        return {u"notFound"_s, u"Device %1 not found: %2"_s.arg(id, detail)};
    case QLowEnergyController::InvalidBluetoothAdapterError:
        return {u"adapterOff"_s, u"The Bluetooth adapter is off or missing: %1"_s.arg(detail)};
    case QLowEnergyController::AuthorizationError:
    case QLowEnergyController::MissingPermissionsError:
        return {u"permissionDenied"_s, u"Bluetooth permission denied: %1"_s.arg(detail)};
    case QLowEnergyController::RemoteHostClosedError:
        return {u"disconnected"_s, u"Device %1 closed the link: %2"_s.arg(id, detail)};
    default:
        return {u"connectFailed"_s, u"Bluetooth link to %1 failed: %2"_s.arg(id, detail)};
    }
}

// While open() still waits, an error decides the outcome of the connection attempt. After that it
// fails the discoveries and writes in progress, and takes the link down only if the controller has
// ended up unconnected.
void QtBleLink::onControllerError() {
    const BleError error = controllerError();
    if (m_openDone) {
        // m_searched limits this to one search per link: if the device is still unknown on the
        // second attempt, the caller gets notFound instead of another scan.
        if (m_controller->error() == QLowEnergyController::UnknownRemoteDeviceError && !m_searched) {
            m_searched = true;
            searchThenConnect();
            return;
        }
        finishOpen(error);
        return;
    }
    failPending(error);
    if (m_up && m_controller->state() == QLowEnergyController::UnconnectedState)
        onDisconnected();
}

void QtBleLink::onDisconnected() {
    // Clearing m_up here keeps `dropped` to one emission even if an error and the `disconnected`
    // signal both report the same loss.
    const bool wasUp = std::exchange(m_up, false);
    finishOpen(BleError{u"connectFailed"_s, u"The device closed the link while connecting"_s});
    failPending({u"disconnected"_s, u"The link to the device went down"_s});
    // Somebody asked for this disconnect, so the waiters are told and `dropped` is not emitted.
    if (!m_closeWaiters.empty()) {
        for (auto& done : std::exchange(m_closeWaiters, {}))
            done();
        return;
    }
    if (wasUp && !m_closing)
        Q_EMIT dropped();
}

void QtBleLink::discoverServices(BleServicesDone done) {
    if (!m_up) {
        later(this, [done = std::move(done)] {
            done(BleError{u"notConnected"_s, u"The device is not connected"_s});
        });
        return;
    }
    // The services are described again from the stored objects, without asking the device a second
    // time.
    if (m_servicesKnown) {
        QList<BleService> services;
        for (QLowEnergyService* service : std::as_const(m_services))
            services.append(describe(*service));
        later(this, [done = std::move(done), services] { done(services); });
        return;
    }
    // Callers that arrive during a running discovery join the list and share its result; only the
    // first one starts the controller.
    m_discoveryWaiters.push_back(std::move(done));
    if (m_discovering)
        return;
    m_discovering = true;
    m_controller->discoverServices();
}

void QtBleLink::onServicesFound() {
    qDeleteAll(std::exchange(m_services, {}));
    const auto uuids = m_controller->services();
    for (const QBluetoothUuid& uuid : uuids) {
        if (QLowEnergyService* service = m_controller->createServiceObject(uuid, this))
            m_services.append(service);
    }
    // The full count is set before details are requested, so an early reply cannot finish the
    // discovery while other services are still unasked. With three services it goes 3, 2, 1, 0,
    // and the step to 0 answers the waiters.
    m_servicesSettling = int(m_services.size());
    if (m_servicesSettling == 0) {
        onServiceDetailsSettled();
        return;
    }
    for (QLowEnergyService* service : std::as_const(m_services)) {
        // A service whose details cannot be read is listed without characteristics.
        auto settled = std::make_shared<bool>(false);
        // A service can report both an error and a state change. The shared flag lets it count
        // once; counting twice would end the discovery before another service had settled.
        auto settle = [this, settled] {
            if (std::exchange(*settled, true))
                return;
            --m_servicesSettling;
            if (m_servicesSettling == 0)
                onServiceDetailsSettled();
        };
        connect(service, &QLowEnergyService::stateChanged, this,
                [settle](QLowEnergyService::ServiceState state) {
                    if (state == QLowEnergyService::RemoteServiceDiscovered)
                        settle();
                });
        connect(service, &QLowEnergyService::errorOccurred, this,
                [this, service, settle](QLowEnergyService::ServiceError error) {
                    // This handler stays connected after discovery, so it has to tell a refused
                    // write from a failure to read details. A write error counts as such only
                    // while a write on this service is waiting.
                    const bool writing =
                        std::any_of(m_writes.begin(), m_writes.end(),
                                    [service](const PendingWrite& w) { return w.service == service; });
                    if (writing && (error == QLowEnergyService::CharacteristicWriteError ||
                                    error == QLowEnergyService::OperationError)) {
                        completeWrite(service, BleError{u"writeFailed"_s, u"The device refused the write"_s});
                        return;
                    }
                    settle();
                });
        connect(service, &QLowEnergyService::characteristicWritten, this,
                [this, service](const QLowEnergyCharacteristic&, const QByteArray&) {
                    completeWrite(service, std::nullopt);
                });
        // Skipping the values avoids reading each characteristic from the device; only the list
        // and its properties are needed here.
        service->discoverDetails(QLowEnergyService::SkipValueDiscovery);
    }
}

void QtBleLink::onServiceDetailsSettled() {
    m_discovering = false;
    // Set before the waiters run, so a callback may call write() straight away.
    m_servicesKnown = true;
    QList<BleService> services;
    for (QLowEnergyService* service : std::as_const(m_services))
        services.append(describe(*service));
    for (auto& done : std::exchange(m_discoveryWaiters, {}))
        done(services);
}

void QtBleLink::write(const QString& serviceUuid, const QString& characteristicUuid, const QByteArray& value,
                      bool withoutResponse, BleDone done) {
    // Moves `done` away, so each use has to return at once.
    auto fail = [this, &done](QString code, QString message) {
        later(this, [done = std::move(done), error = BleError{std::move(code), std::move(message)}] {
            done(error);
        });
    };
    if (!m_up)
        return fail(u"notConnected"_s, u"The device is not connected"_s);
    if (!m_servicesKnown)
        return fail(u"notDiscovered"_s, u"Discover the services before writing"_s);
    QLowEnergyService* service = nullptr;
    for (QLowEnergyService* candidate : std::as_const(m_services))
        if (uuidText(candidate->serviceUuid()) == serviceUuid)
            service = candidate;
    // A missing service yields an invalid characteristic too, so the check below covers both
    // cases.
    const QLowEnergyCharacteristic characteristic =
        service ? service->characteristic(QBluetoothUuid(characteristicUuid)) : QLowEnergyCharacteristic();
    if (!characteristic.isValid())
        return fail(u"unknownCharacteristic"_s, u"The device has no characteristic %1 in service %2"_s.arg(
                                                    characteristicUuid, serviceUuid));

    if (withoutResponse) {
        // An unacknowledged write must fit one packet: the stack refuses a
        // longer one instead of splitting it (acknowledged writes it splits
        // itself). Without a known MTU the smallest one every device takes.
        const qsizetype piece = std::max(kMinimumPayload, qsizetype(m_controller->mtu()) - kAttHeader);
        // With an MTU of 185 a piece is 182 bytes, so 400 bytes go out as 182, 182 and 36. An
        // unknown MTU is reported as -1, which leaves 20. The `at == 0` test sends an empty value
        // as one empty packet.
        for (qsizetype at = 0; at < value.size() || at == 0; at += piece)
            service->writeCharacteristic(characteristic, value.mid(at, piece),
                                         QLowEnergyService::WriteWithoutResponse);
        // Handed over: nothing more is heard of an unacknowledged write.
        later(this, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    // Entered before the write is issued, so that a reply finds its entry however soon it comes.
    m_writes.push_back({service, characteristicUuid, std::move(done)});
    service->writeCharacteristic(characteristic, value, QLowEnergyService::WriteWithResponse);
}

// Answers the oldest waiting write of this service and does nothing if there is none. With writes
// waiting for services A, B, A, a reply from B answers the second entry and leaves both of A's in
// order.
void QtBleLink::completeWrite(QLowEnergyService* service, const std::optional<BleError>& error) {
    // Acknowledgements come in the order the writes went out, per service.
    for (auto it = m_writes.begin(); it != m_writes.end(); ++it) {
        if (it->service != service)
            continue;
        // The entry is removed before the callback runs, since the callback may start another
        // write and so change m_writes; the iterator is not used afterwards.
        BleDone done = std::move(it->done);
        m_writes.erase(it);
        done(error);
        return;
    }
}

// Runs the callbacks directly, not through later(). Each list is swapped out first, so a callback
// that starts a new operation does not add to the list being walked.
void QtBleLink::failPending(const BleError& error) {
    if (auto done = std::exchange(m_openDone, {}))
        done(error);
    // Lets a later discoverServices() ask the controller again instead of waiting for a result
    // that was given up.
    m_discovering = false;
    for (auto& done : std::exchange(m_discoveryWaiters, {}))
        done(error);
    for (auto& write : std::exchange(m_writes, {}))
        write.done(error);
}

void QtBleLink::close(std::function<void()> done) {
    // Set first, so that the loss of the link from here on is not announced as `dropped`.
    m_closing = true;
    endSearch();
    failPending({u"disconnected"_s, u"The link was closed"_s});
    // An unconnected controller will send no `disconnected` signal to wait for, so the answer is
    // queued now.
    if (!m_controller || m_controller->state() == QLowEnergyController::UnconnectedState) {
        m_up = false;
        later(this, std::move(done));
        return;
    }
    m_closeWaiters.push_back(std::move(done));
    // Whichever comes first, this timer or onDisconnected(), takes the waiters, and the other
    // finds the list empty. The timer is bound to this object and does not fire once it is gone.
    QTimer::singleShot(kCloseGraceMs, this, [this] {
        for (auto& waiter : std::exchange(m_closeWaiters, {}))
            waiter();
    });
    m_controller->disconnectFromDevice();
}

/*
 * Scans for low-energy devices with Qt's discovery agent and turns remote ids back into links. One
 * agent in m_agent stands for the current scan: sightings pass through reportDevice(), and
 * finishScan() drops the agent and emits scanStopped with an empty text or the error. The id built
 * in reportDevice() is what createLink() parses later, so both must keep to the same text forms.
 */
#include "qt_ble_radio.h"

#include "qt_ble_link.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QBluetoothUuid>

using namespace Qt::StringLiterals;

// The signals are cut before stop(), because canceled() would otherwise run finishScan() and emit
// scanStopped from a radio that is being destroyed.
QtBleRadio::~QtBleRadio() {
    if (m_agent) {
        m_agent->disconnect(this);
        m_agent->stop();
    }
}

QString QtBleRadio::adapterState() {
    if (QBluetoothLocalDevice::allDevices().isEmpty())
        return u"unavailable"_s;
    const QBluetoothLocalDevice local;
    if (!local.isValid())
        return u"unavailable"_s;
    // Every mode other than powered off counts as "on", whether or not the adapter is
    // discoverable.
    return local.hostMode() == QBluetoothLocalDevice::HostPoweredOff ? u"off"_s : u"on"_s;
}

void QtBleRadio::startScan(int timeoutMs) {
    // A running scan is replaced without a scanStopped of its own. Were it still connected, stop()
    // could reach finishScan(), which clears m_agent before the deleteLater() below uses it.
    if (m_agent) {
        m_agent->disconnect(this);
        m_agent->stop();
        m_agent->deleteLater();
    }
    auto* agent = new QBluetoothDeviceDiscoveryAgent(this);
    m_agent = agent;
    agent->setLowEnergyDiscoveryTimeout(timeoutMs);
    // Everything is connected before start(): an adapter that vanished
    // reports its error from inside start().
    connect(agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &QtBleRadio::reportDevice);
    connect(agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
            [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { reportDevice(info); });
    connect(agent, &QBluetoothDeviceDiscoveryAgent::finished, this, [this] { finishScan({}); });
    connect(agent, &QBluetoothDeviceDiscoveryAgent::canceled, this, [this] { finishScan({}); });
    connect(agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
            [this, agent](QBluetoothDeviceDiscoveryAgent::Error) {
                finishScan(agent->errorString().isEmpty() ? u"Bluetooth scan failed"_s
                                                          : agent->errorString());
            });
    // Low-energy only: every result is a device the central can connect to.
    agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void QtBleRadio::stopScan() {
    if (m_agent && m_agent->isActive())
        m_agent->stop(); // ends with canceled()
    else
        finishScan({});
}

void QtBleRadio::reportDevice(const QBluetoothDeviceInfo& info) {
    // Apple's stack hides addresses and names devices by a UUID instead.
    const QString id = info.address().isNull() ? info.deviceUuid().toString(QUuid::WithoutBraces)
                                               : info.address().toString();
    Q_EMIT deviceSeen({id, info.name(), int(info.rssi())});
}

// Disconnecting first keeps a scan to one scanStopped even if its agent reports again. The agent
// may be the sender of the signal handled here, hence deleteLater() and not delete.
void QtBleRadio::finishScan(const QString& error) {
    if (m_agent) {
        m_agent->disconnect(this);
        m_agent->deleteLater();
        m_agent = nullptr;
    }
    Q_EMIT scanStopped(error);
}

// Text that is no address parses to a null address and is then tried as a UUID; if that is null
// too, the caller gets no link.
std::unique_ptr<BleLink> QtBleRadio::createLink(const QString& remoteId) {
    const QBluetoothAddress address(remoteId);
    if (!address.isNull())
        return std::make_unique<QtBleLink>(QBluetoothDeviceInfo(address, QString(), 0));
    const QBluetoothUuid uuid(remoteId);
    if (!uuid.isNull())
        return std::make_unique<QtBleLink>(QBluetoothDeviceInfo(uuid, QString(), 0));
    return nullptr;
}

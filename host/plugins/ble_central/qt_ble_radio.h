#pragma once

#include "ble_radio.h"

#include <QPointer>

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothDeviceInfo;

// The machine's Bluetooth adapter through Qt Bluetooth (BlueZ over D-Bus on
// Linux). Without an adapter, or without BlueZ, the state is "unavailable"
// and nothing is started.
class QtBleRadio : public BleRadio {
    Q_OBJECT
public:
    using BleRadio::BleRadio;
    ~QtBleRadio() override;

    QString adapterState() override;
    void startScan(int timeoutMs) override;
    void stopScan() override;
    std::unique_ptr<BleLink> createLink(const QString& remoteId) override;

private:
    void reportDevice(const QBluetoothDeviceInfo& info);
    void finishScan(const QString& error);

    QPointer<QBluetoothDeviceDiscoveryAgent> m_agent;
};

/*
 * Declares a BleLink whose operations answer through callbacks instead of return values. Its
 * members hold those callbacks while the controller works: one slot for open(), lists for service
 * discovery and close(), and a queue for writes. The private handlers cover the controller's and
 * services' reports, from connecting through discovery to disconnecting.
 */
#pragma once

#include "ble_link.h"

#include <QBluetoothDeviceInfo>
#include <QList>
#include <QPointer>

#include <deque>

class QBluetoothDeviceDiscoveryAgent;
class QLowEnergyController;
class QLowEnergyService;

// A link to a real device through QLowEnergyController.
class QtBleLink : public BleLink {
    Q_OBJECT
public:
    explicit QtBleLink(QBluetoothDeviceInfo device, QObject* parent = nullptr);
    ~QtBleLink() override;

    void open(BleDone done) override;
    void discoverServices(BleServicesDone done) override;
    void write(const QString& serviceUuid, const QString& characteristicUuid, const QByteArray& value,
               bool withoutResponse, BleDone done) override;
    void close(std::function<void()> done) override;

private:
    // The service pointer does not keep its object alive, so an entry must leave the queue before
    // its service is deleted.
    struct PendingWrite {
        QLowEnergyService* service;
        QString characteristicUuid;
        BleDone done;
    };

    void startController();
    void searchThenConnect();
    void endSearch();
    void finishOpen(const std::optional<BleError>& error);
    void onConnected();
    void onControllerError();
    void onDisconnected();
    void onServicesFound();
    void onServiceDetailsSettled();
    void completeWrite(QLowEnergyService* service, const std::optional<BleError>& error);
    QString deviceId() const;
    BleError controllerError() const;
    // Answers everything still waiting with `error`.
    void failPending(const BleError& error);
    static void later(QObject* context, std::function<void()> work);

    QBluetoothDeviceInfo m_device;
    QLowEnergyController* m_controller = nullptr;
    QBluetoothDeviceDiscoveryAgent* m_search = nullptr;
    bool m_searched = false;
    BleDone m_openDone;
    // A list, unlike the single slot in m_openDone: several discovery calls can wait together,
    // while a second open callback would replace the first.
    std::vector<BleServicesDone> m_discoveryWaiters;
    bool m_discovering = false;
    bool m_servicesKnown = false;
    QList<QLowEnergyService*> m_services;
    int m_servicesSettling = 0;
    std::deque<PendingWrite> m_writes;
    std::vector<std::function<void()>> m_closeWaiters;
    bool m_up = false;
    bool m_closing = false;
};

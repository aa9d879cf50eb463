#pragma once

#include "platform/reachability_client.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

class BluetoothPrinter;
class CurrentWarehouse;
class ErpApiClient;
class PdaOfflineQueue;
class StocktakeSession;

namespace engine {
class Messenger;
}
namespace platform {
class Preferences;
}

// The root's long-lived stores (the stocktake store, the offline queue, the
// printer, the current warehouse) and the two events that start offline uploads by themselves: the
// network coming back and the application returning to the foreground.
class StocktakeAppState : public QObject {
    Q_OBJECT
public:
    StocktakeAppState(ErpApiClient& api, platform::Preferences& prefs, engine::Messenger& messenger,
                      QObject* parent = nullptr);
    // Stops both triggers, closes both databases, then lets the printer go.
    ~StocktakeAppState() override;

    StocktakeSession& stocktake() const { return *m_stocktake; }
    PdaOfflineQueue& offlineQueue() const { return *m_offlineQueue; }
    BluetoothPrinter& printer() const { return *m_printer; }
    CurrentWarehouse& currentWarehouse() const { return *m_warehouse; }

    // Reads both stores' counters, so work left by an earlier run is counted
    // (and shown) before anything else happens, then starts watching the
    // network: the monitor's first report uploads that work when online.
    QCoro::Task<void> start();

    // A change of the connections available. Any kind but "none" uploads the
    // queue first, then the stocktake counts; neither is waited for.
    void onReachability(const QStringList& kinds);
    // Back in the foreground (active after inactive or hidden): the stocktake
    // counts first, then the queue.
    void onApplicationStateChanged(Qt::ApplicationState state);

private:
    StocktakeSession* m_stocktake;
    PdaOfflineQueue* m_offlineQueue;
    BluetoothPrinter* m_printer;
    CurrentWarehouse* m_warehouse;
    platform::ReachabilityClient m_reachability;
    std::optional<int> m_netSub;
    QMetaObject::Connection m_lifecycle;
    Qt::ApplicationState m_lastState;
};

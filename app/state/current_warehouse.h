#pragma once

#include "api/warehouse.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

class ErpApiClient;
class StocktakeSession;

namespace platform {
class Preferences;
}

// The warehouse the warehouse screens work in. While a count task with a
// warehouse runs, that warehouse (the stock being counted must not move
// elsewhere); otherwise the one the clerk chose on this terminal, kept in the
// preferences across restarts. The choice belongs to the store it was made
// in: signed in to another store, no warehouse is chosen.
//
// Emits changed() whenever the current or the chosen warehouse changes.
class CurrentWarehouse : public QObject {
    Q_OBJECT
public:
    // Preference keys, as an administrator finds them in the preference file.
    static constexpr auto kIdKey = "pda_warehouse_id";
    static constexpr auto kNameKey = "pda_warehouse_name";
    static constexpr auto kStoreIdKey = "pda_warehouse_store_id";

    CurrentWarehouse(StocktakeSession& stocktake, ErpApiClient& api, platform::Preferences& prefs,
                     QObject* parent = nullptr);

    std::optional<Warehouse> current() const;
    // The clerk's choice for the signed-in store, whether or not a count task
    // holds the current warehouse meanwhile.
    std::optional<Warehouse> chosen() const;
    // A running count task decides the warehouse; a choice waits until it ends.
    bool heldByCountTask() const;

    // Makes `warehouse` the clerk's choice at once; true once the preferences
    // have stored it too.
    QCoro::Task<bool> choose(Warehouse warehouse);

Q_SIGNALS:
    void changed();

private:
    std::optional<Warehouse> taskWarehouse() const;
    void followStocktake();

    StocktakeSession& m_stocktake;
    ErpApiClient& m_api;
    platform::Preferences& m_prefs;
    std::optional<Warehouse> m_chosen;
    std::optional<qint64> m_chosenStore;
    std::optional<Warehouse> m_lastTask;
};

#include "state/current_warehouse.h"

#include "api/api_client.h"
#include "platform/preferences.h"
#include "state/stocktake_session.h"

using namespace Qt::StringLiterals;

namespace {
// A positive id written as text (the form the preference file keeps numbers in).
std::optional<qint64> storedId(const platform::Preferences& prefs, const char* key) {
    const std::optional<QString> text = prefs.getString(QString::fromLatin1(key));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 id = text->toLongLong(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}
} // namespace

CurrentWarehouse::CurrentWarehouse(StocktakeSession& stocktake, ErpApiClient& api,
                                   platform::Preferences& prefs, QObject* parent)
    : QObject(parent)
    , m_stocktake(stocktake)
    , m_api(api)
    , m_prefs(prefs) {
    if (const std::optional<qint64> id = storedId(m_prefs, kIdKey)) {
        m_chosen = Warehouse{*id, m_prefs.getString(QString::fromLatin1(kNameKey)).value_or(QString()), {}};
        m_chosenStore = storedId(m_prefs, kStoreIdKey);
    }
    m_lastTask = taskWarehouse();
    connect(&m_stocktake, &StocktakeSession::changed, this, &CurrentWarehouse::followStocktake);
}

std::optional<Warehouse> CurrentWarehouse::current() const {
    if (std::optional<Warehouse> task = taskWarehouse())
        return task;
    return chosen();
}

std::optional<Warehouse> CurrentWarehouse::chosen() const {
    // Read against the store signed in now: a warehouse of another store
    // would book this store's documents into it.
    if (!m_chosen || m_chosenStore != m_api.storeId)
        return std::nullopt;
    return m_chosen;
}

bool CurrentWarehouse::heldByCountTask() const {
    return taskWarehouse().has_value();
}

std::optional<Warehouse> CurrentWarehouse::taskWarehouse() const {
    const std::optional<qint64>& id = m_stocktake.warehouseId();
    if (!id || *id <= 0)
        return std::nullopt;
    Warehouse warehouse{*id, m_stocktake.warehouseName().value_or(QString()), {}};
    // The task may carry the id alone; the choice of the same warehouse knows more.
    if (const std::optional<Warehouse> same = chosen(); same && same->id == *id) {
        if (warehouse.name.isEmpty())
            warehouse.name = same->name;
        warehouse.code = same->code;
    }
    return warehouse;
}

void CurrentWarehouse::followStocktake() {
    // The stocktake store changes with every scan; only a task's start or end matters here.
    std::optional<Warehouse> task = taskWarehouse();
    if (task == m_lastTask)
        return;
    m_lastTask = std::move(task);
    Q_EMIT changed();
}

QCoro::Task<bool> CurrentWarehouse::choose(Warehouse warehouse) {
    m_chosen = warehouse;
    m_chosenStore = m_api.storeId;
    m_lastTask = taskWarehouse();
    // The preferences change their in-memory copy at each call; only the
    // service's answers are waited for, touching nothing of this object.
    QCoro::Task<bool> id = m_prefs.setString(QString::fromLatin1(kIdKey), QString::number(warehouse.id));
    QCoro::Task<bool> name = m_prefs.setString(QString::fromLatin1(kNameKey), warehouse.name);
    QCoro::Task<bool> store =
        m_chosenStore ? m_prefs.setString(QString::fromLatin1(kStoreIdKey), QString::number(*m_chosenStore))
                      : m_prefs.remove(QString::fromLatin1(kStoreIdKey));
    Q_EMIT changed();
    const bool idStored = co_await std::move(id);
    const bool nameStored = co_await std::move(name);
    const bool storeStored = co_await std::move(store);
    co_return idStored&& nameStored&& storeStored;
}

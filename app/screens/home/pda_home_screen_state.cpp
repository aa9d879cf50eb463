/*
 * Joins the warehouse, the stocktake store and the offline queue into one source for the home
 * screen. Their change signals are forwarded as a single changed(), and card() works out its
 * answer from them at each call, so no cached copy can go stale. The tasks act on the same stores,
 * whose own signals then bring the result back to the screen.
 */
#include "screens/home/pda_home_screen_state.h"

#include "print/bluetooth_printer.h"
#include "screens/common/warehouse_sheet.h"
#include "state/current_warehouse.h"
#include "state/pda_offline_queue.h"
#include "state/stocktake_session.h"
#include "toolkit/screen_host.h"

#include <QCoroTimer>
#include <QPointer>

using namespace std::chrono_literals;

PdaHomeScreenState::PdaHomeScreenState(const AppScope& scope, ScreenHost& host, QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_host(host)
    , m_choosing(*this, host) {
    connect(&m_scope.stocktake, &StocktakeSession::changed, this, &PdaHomeScreenState::changed);
    connect(&m_scope.warehouse, &CurrentWarehouse::changed, this, &PdaHomeScreenState::changed);
    connect(&m_scope.offlineQueue, &PdaOfflineQueue::changed, this, &PdaHomeScreenState::changed);
}

HomeContextCard PdaHomeScreenState::card() const {
    // Without a current warehouse an empty name is passed on, and the card supplies its own
    // headline for that case.
    const std::optional<Warehouse> warehouse = m_scope.warehouse.current();
    return HomeContextCard::from(warehouse ? std::optional(warehouse->displayName()) : std::nullopt,
                                 m_scope.stocktake.pendingCount(), m_scope.offlineQueue.pendingCount(),
                                 m_scope.offlineQueue.failedCount());
}

bool PdaHomeScreenState::printerConnected() const {
    return m_scope.printer.isConnected();
}

QCoro::Task<void> PdaHomeScreenState::sync() {
    // The stores belong to the root, not to this screen: the second upload
    // still runs if the screen goes meanwhile, but not if the root does.
    QPointer<StocktakeSession> stocktake(&m_scope.stocktake);
    // Taken before the first await: afterwards this object and its m_scope may be gone, while a
    // local lives on in the coroutine.
    QPointer<PdaOfflineQueue> queue(&m_scope.offlineQueue);
    co_await stocktake->flushPending();
    if (queue)
        co_await queue->flush();
}

QCoro::Task<void> PdaHomeScreenState::refresh() {
    co_await QCoro::sleepFor(300ms);
}

QCoro::Task<void> PdaHomeScreenState::chooseWarehouse() {
    // A second tap while the list loads opens no second sheet.
    std::optional<ScreenAction> action = m_choosing.start();
    if (!action)
        co_return;
    // action stays alive in the coroutine until this await ends, so the choice counts as running
    // for as long as the sheet is in use.
    co_await chooseCurrentWarehouse(m_scope, *this, m_host);
}

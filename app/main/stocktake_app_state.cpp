#include "main/stocktake_app_state.h"

#include "print/bluetooth_printer.h"
#include "state/current_warehouse.h"
#include "state/pda_offline_queue.h"
#include "state/stocktake_session.h"
#include "util/fire_and_forget.h"

#include <QGuiApplication>
#include <QPointer>

StocktakeAppState::StocktakeAppState(ErpApiClient& api, platform::Preferences& prefs,
                                     engine::Messenger& messenger, QObject* parent)
    : QObject(parent)
    // None of the three touches its database or the printer yet.
    , m_stocktake(new StocktakeSession(api, messenger, this))
    , m_offlineQueue(new PdaOfflineQueue(api, messenger, this))
    , m_printer(new BluetoothPrinter(messenger, this))
    , m_warehouse(new CurrentWarehouse(*m_stocktake, api, prefs, this))
    , m_reachability(messenger)
    , m_lastState(QGuiApplication::applicationState()) {
    m_lifecycle = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                          &StocktakeAppState::onApplicationStateChanged);
}

StocktakeAppState::~StocktakeAppState() {
    disconnect(m_lifecycle);
    if (m_netSub)
        m_reachability.cancel(*m_netSub);
    // Closing touches nothing of the stores after its last wait, so they may
    // go right after; the printer's own destructor closes its link.
    fireAndForget(m_stocktake->dispose());
    fireAndForget(m_offlineQueue->dispose());
    // It follows the stocktake store: it goes first.
    delete m_warehouse;
    delete m_stocktake;
    delete m_offlineQueue;
    delete m_printer;
}

QCoro::Task<void> StocktakeAppState::start() {
    QPointer self(this);
    co_await m_stocktake->loadCounters();
    if (!self)
        co_return;
    co_await m_offlineQueue->loadCounters();
    if (!self)
        co_return;
    // Errors on the stream are ignored and the subscription stays; without a
    // monitor the uploads run on resume and from the sync buttons only.
    m_netSub = m_reachability.subscribe(
        this, [this](const QStringList& kinds) { onReachability(kinds); },
        [](const engine::ChannelError&) {});
}

void StocktakeAppState::onReachability(const QStringList& kinds) {
    if (!platform::ReachabilityClient::isReachable(kinds))
        return;
    // Each guards itself against a second run, so a trigger during a flush adds nothing.
    if (m_offlineQueue->pendingCount() > 0)
        fireAndForget(m_offlineQueue->flush());
    if (m_stocktake->pendingCount() > 0)
        fireAndForget(m_stocktake->flushPending());
}

void StocktakeAppState::onApplicationStateChanged(Qt::ApplicationState state) {
    const bool resumed = state == Qt::ApplicationActive && m_lastState != Qt::ApplicationActive;
    m_lastState = state;
    if (!resumed)
        return;
    if (m_stocktake->pendingCount() > 0)
        fireAndForget(m_stocktake->flushPending());
    if (m_offlineQueue->pendingCount() > 0)
        fireAndForget(m_offlineQueue->flush());
}

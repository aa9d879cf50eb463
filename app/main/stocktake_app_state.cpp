#include "main/stocktake_app_state.h"

#include "print/bluetooth_printer.h"
#include "state/pda_offline_queue.h"
#include "state/stocktake_session.h"
#include "util/fire_and_forget.h"

#include <QGuiApplication>
#include <QPointer>

StocktakeAppState::StocktakeAppState(ErpApiClient& api, engine::Messenger& messenger, QObject* parent)
    : QObject(parent)
    // None of the three touches its database or the printer yet.
    , _stocktake(new StocktakeSession(api, messenger, this))
    , _offlineQueue(new PdaOfflineQueue(api, messenger, this))
    , _printer(new BluetoothPrinter(messenger, this))
    , m_reachability(messenger)
    , m_lastState(QGuiApplication::applicationState()) {
    m_lifecycle = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                          &StocktakeAppState::onApplicationStateChanged);
}

StocktakeAppState::~StocktakeAppState() {
    disconnect(m_lifecycle);
    if (_netSub)
        m_reachability.cancel(*_netSub);
    // Closing touches nothing of the stores after its last wait, so they may
    // go right after; the printer's own destructor closes its link.
    fireAndForget(_stocktake->dispose());
    fireAndForget(_offlineQueue->dispose());
    delete _stocktake;
    delete _offlineQueue;
    delete _printer;
}

QCoro::Task<void> StocktakeAppState::start() {
    QPointer self(this);
    co_await _stocktake->loadCounters();
    if (!self)
        co_return;
    co_await _offlineQueue->loadCounters();
    if (!self)
        co_return;
    // Errors on the stream are ignored and the subscription stays; without a
    // monitor the uploads run on resume and from the sync buttons only.
    _netSub = m_reachability.subscribe(
        this, [this](const QStringList& kinds) { onReachability(kinds); },
        [](const engine::ChannelError&) {});
}

void StocktakeAppState::onReachability(const QStringList& kinds) {
    if (!platform::ReachabilityClient::isReachable(kinds))
        return;
    // Each guards itself against a second run, so a trigger during a flush adds nothing.
    if (_offlineQueue->pendingCount() > 0)
        fireAndForget(_offlineQueue->flush());
    if (_stocktake->pendingCount() > 0)
        fireAndForget(_stocktake->flushPending());
}

void StocktakeAppState::onApplicationStateChanged(Qt::ApplicationState state) {
    const bool resumed = state == Qt::ApplicationActive && m_lastState != Qt::ApplicationActive;
    m_lastState = state;
    if (!resumed)
        return;
    if (_stocktake->pendingCount() > 0)
        fireAndForget(_stocktake->flushPending());
    if (_offlineQueue->pendingCount() > 0)
        fireAndForget(_offlineQueue->flush());
}

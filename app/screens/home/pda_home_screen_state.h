#pragma once

#include "main/app_scope.h"
#include "screens/common/action_runner.h"
#include "screens/home/home_context_card.h"

#include <QCoroTask>
#include <QObject>

class ScreenHost;

// The home screen keeps nothing of its own: the status card comes from the
// current warehouse and the stocktake store's and the queue's counters, the
// printer indicator from the printer; it redraws whenever one of them changes.
class PdaHomeScreenState : public QObject {
    Q_OBJECT
public:
    PdaHomeScreenState(const AppScope& scope, ScreenHost& host, QObject* parent = nullptr);

    HomeContextCard card() const;
    // Connected in the printer's full sense: the state says so and a device handle is held.
    bool printerConnected() const;

    // "同步": the stocktake counts, then (once that has ended) the queue. The
    // card follows the counters; nothing else is said.
    QCoro::Task<void> sync();
    // Pull-to-refresh: there is nothing to load, the screen is always live.
    QCoro::Task<void> refresh();
    // The card's headline: the warehouse sheet; the warehouse chosen there
    // becomes the current one (or the next one, while a count task runs).
    QCoro::Task<void> chooseWarehouse();

Q_SIGNALS:
    void changed();

private:
    AppScope m_scope;
    ScreenHost& m_host;
    ActionRunner m_choosing;
};

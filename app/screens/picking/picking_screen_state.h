#pragma once

#include "api/pick_order.h"
#include "api/picking_api.h"
#include "main/app_scope.h"
#include "toolkit/paged_list_model.h"
#include "toolkit/screen_host.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Makes the page of one pick order.
using PickPageFactory = std::function<PageFactory(qint64 pickId)>;

// "3 项".
QString pickItemsText(const PickSummary& pick);

// Outbound picking: the pick orders the service made from confirmed sales and
// cloud-market orders, filtered by status, in the current warehouse or, without
// one, in every warehouse of the store. The list loads again whenever an
// order's page closes.
class PickingScreenState : public QObject {
    Q_OBJECT
public:
    enum class Tab { pending, picking, all };
    using Picks = PagedListModel<PickSummary>;
    using Clock = std::function<QDateTime()>;

    PickingScreenState(const AppScope& scope, ScreenHost& host, PickPageFactory detailScreen,
                       QObject* parent = nullptr);

    Tab tab() const { return m_tab; }
    // Shows the orders of another status, loaded anew.
    QCoro::Task<void> setTab(Tab tab);
    // The status the service is asked for: empty for every status.
    static QString statusOf(Tab tab);

    Picks& picks() { return m_picks; }
    const Picks& picks() const { return m_picks; }
    // How long the order has waited, by the clock of this screen.
    PickAge ageOf(const PickSummary& pick) const { return pickAge(pick, m_now()); }
    // Tests fix the time the ages are counted to.
    void setClock(Clock now) { m_now = std::move(now); }

    // Loads the list again; only the newest answer counts.
    QCoro::Task<void> load();
    // Opens an order and loads the list again once it closes; an order
    // without an id opens nothing.
    QCoro::Task<void> openPick(qint64 pickId);

Q_SIGNALS:
    void changed();

private:
    AppScope m_scope;
    ScreenHost& m_host;
    PickPageFactory m_detailScreen;
    PickingApi m_api;
    Tab m_tab = Tab::pending;
    // What the list in flight was asked for.
    QString m_listedStatus;
    std::optional<qint64> m_listedWarehouse;
    Clock m_now;
    Picks m_picks;
};

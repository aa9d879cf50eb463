/*
 * Keeps the pick list in step with the chosen tab and the current warehouse. Changing the tab, or
 * coming back from an order's page, ends in load(), which first fixes the status and warehouse to
 * ask for and then refreshes the list model. The model's fetch function reads those two fields
 * when it runs, so they must be set before the refresh.
 */
#include "screens/picking/picking_screen_state.h"

#include "controls/pda_status_chip.h"
#include "state/current_warehouse.h"

#include <QPointer>
#include <QStringList>

using namespace Qt::StringLiterals;

QString pickItemsText(const PickSummary& pick) {
    return QString::number(pick.itemCount) + u" 项"_s;
}

namespace {
QString pickRowText(const PickSummary& pick) {
    QStringList parts{pick.pickNo, PdaStatusChip::entry(pick.status).label, pickItemsText(pick),
                      pick.customerName};
    // A null QString compares equal to an empty one, so this drops every blank part; an order
    // without a customer name ends after its item count, with no trailing separator.
    parts.removeAll(QString());
    return parts.join(u"  "_s);
}

// The orders come in one answer: one page that is also the last.
QCoro::Task<ApiResult<ListPage<PickSummary>>>
asOnePage(QCoro::Task<ApiResult<std::vector<PickSummary>>> listing) {
    const ApiResult<std::vector<PickSummary>> listed = co_await std::move(listing);
    co_return listed.map([](const std::vector<PickSummary>& rows) {
        ListPage<PickSummary> page;
        // The total equals the rows in this page.
        page.total = qint64(rows.size());
        page.rows = rows;
        return page;
    });
}
} // namespace

// The fetch function ignores the page number it is given, because the service answers with the
// whole list.
PickingScreenState::PickingScreenState(const AppScope& scope, ScreenHost& host, PickPageFactory detailScreen,
                                       QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_host(host)
    , m_detailScreen(std::move(detailScreen))
    , m_api(m_scope.api)
    , m_now([] { return QDateTime::currentDateTime(); })
    , m_picks([this](int) { return asOnePage(m_api.pickList(m_listedStatus, m_listedWarehouse)); },
              &pickRowText) {}

QString PickingScreenState::statusOf(Tab tab) {
    switch (tab) {
    case Tab::pending:
        return u"pending"_s;
    case Tab::picking:
        return u"picking"_s;
    case Tab::all:
        break;
    }
    return QString();
}

QCoro::Task<void> PickingScreenState::setTab(Tab tab) {
    m_tab = tab;
    // Announced before the load, so the tab changes without waiting for the service.
    Q_EMIT changed();
    co_await load();
}

QCoro::Task<void> PickingScreenState::load() {
    const std::optional<Warehouse> warehouse = m_scope.warehouse.current();
    m_listedWarehouse = warehouse ? std::optional(warehouse->id) : std::nullopt;
    m_listedStatus = statusOf(m_tab);
    co_await m_picks.refresh();
}

QCoro::Task<void> PickingScreenState::openPick(qint64 pickId) {
    if (pickId <= 0)
        co_return;
    // The screen may be destroyed while the order's page is open, so members are touched again
    // only after this pointer is tested.
    QPointer<PickingScreenState> self(this);
    co_await m_host.openPage(m_detailScreen(pickId));
    // The order may have been picked or completed there.
    if (!self || !m_host.isShown())
        co_return;
    co_await load();
}

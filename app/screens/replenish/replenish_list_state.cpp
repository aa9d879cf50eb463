/*
 * Supplies the rows of the request history and their texts. load() stores the warehouse id and
 * then refreshes the model, which calls back into fetch() to query the service with that id.
 */
#include "screens/replenish/replenish_list_state.h"

#include "controls/pda_status_chip.h"
#include "state/current_warehouse.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString replenishTitle(const ReplenishSummary& request) {
    return request.requestNo.isEmpty() ? u"-"_s : request.requestNo;
}

QString replenishItemsLine(const ReplenishSummary& request) {
    return QString::number(request.itemsCount) + u" 项"_s;
}

namespace {
QString replenishRowText(const ReplenishSummary& request) {
    QStringList parts{replenishTitle(request), replenishItemsLine(request),
                      PdaStatusChip::entry(request.status).label};
    // Empty parts are dropped before joining so that they leave no stray separator: "A1", "3 项"
    // and an empty label give "A1  3 项".
    parts.removeAll(QString());
    return parts.join(u"  "_s);
}
} // namespace

ReplenishListState::ReplenishListState(const AppScope& scope, QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_api(m_scope.api)
    , m_requests([this](int) { return fetch(); }, &replenishRowText) {}

QCoro::Task<ApiResult<ListPage<ReplenishSummary>>> ReplenishListState::fetch() {
    ApiResult<ListPage<ReplenishSummary>> answer = co_await m_api.requests(m_listedWarehouse);
    // A failure becomes a successful empty page, so the model never learns of the error.
    if (answer.isFailure())
        co_return ApiResult<ListPage<ReplenishSummary>>::success({});
    co_return answer;
}

QCoro::Task<void> ReplenishListState::load() {
    const std::optional<Warehouse> warehouse = m_scope.warehouse.current();
    // This must be set before the refresh, because fetch() reads the member and not the current
    // warehouse.
    m_listedWarehouse = warehouse ? std::optional(warehouse->id) : std::nullopt;
    co_await m_requests.refresh();
}

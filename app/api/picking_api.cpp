/*
 * Forwards the picking calls to PdaApi and decodes the answers into the structs of pick_order.h.
 * Each method awaits the PdaApi call, then passes a fromJson function to ApiResult::map, so
 * callers get the same kind of result with a typed value. updatePickItems is the exception and
 * hands back the raw JSON.
 */
#include "api/picking_api.h"

PickingApi::PickingApi(ErpApiClient& client)
    : m_pda(client) {}

QCoro::Task<ApiResult<std::vector<PickSummary>>> PickingApi::pickList(QString status,
                                                                      std::optional<qint64> warehouseId) {
    const ApiResult<PdaApi::Rows> answer = co_await m_pda.pickList(std::move(status), warehouseId);
    // Gives one summary per row in the order received; no row is filtered out here, even one whose
    // id decodes to 0.
    co_return answer.map([](const PdaApi::Rows& rows) {
        std::vector<PickSummary> picks;
        picks.reserve(rows.size());
        for (const Json& row : rows)
            picks.push_back(PickSummary::fromJson(row));
        return picks;
    });
}

QCoro::Task<ApiResult<PickOrder>> PickingApi::pickDetail(qint64 id) {
    const ApiResult<Json> answer = co_await m_pda.pickDetail(id);
    co_return answer.map(&PickOrder::fromJson);
}

QCoro::Task<ApiResult<PickScan>> PickingApi::scanPickItem(qint64 id, QString code) {
    const ApiResult<Json> answer = co_await m_pda.scanPickItem(id, std::move(code));
    co_return answer.map(&PickScan::fromJson);
}

QCoro::Task<ApiResult<Json>> PickingApi::updatePickItems(qint64 id, std::vector<Json> items) {
    co_return co_await m_pda.updatePickItems(id, std::move(items));
}

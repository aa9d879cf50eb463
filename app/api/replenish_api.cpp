/*
 * Forwards the replenishment calls to PdaApi, decoding the history and the suggestion into structs
 * and encoding the lines of a new request. The answer to create is returned as raw JSON.
 */
#include "api/replenish_api.h"

ReplenishApi::ReplenishApi(ErpApiClient& client)
    : m_pda(client) {}

QCoro::Task<ApiResult<ListPage<ReplenishSummary>>> ReplenishApi::requests(std::optional<qint64> warehouseId) {
    const ApiResult<PdaApi::Rows> answer = co_await m_pda.replenishList(warehouseId);
    co_return answer.map([](const PdaApi::Rows& rows) {
        ListPage<ReplenishSummary> page;
        // The answer holds the whole list, so its row count is also the total: 3 rows give a total
        // of 3, leaving nothing more to load.
        page.total = qint64(rows.size());
        page.rows.reserve(rows.size());
        for (const Json& row : rows)
            page.rows.push_back(ReplenishSummary::fromJson(row));
        return page;
    });
}

QCoro::Task<ApiResult<ReplenishSuggestion>>
ReplenishApi::suggest(qint64 productId, std::optional<qint64> variantId, qint64 warehouseId) {
    const ApiResult<Json> answer = co_await m_pda.replenishSuggest(productId, variantId, warehouseId);
    co_return answer.map([](const Json& suggestion) { return ReplenishSuggestion::fromJson(suggestion); });
}

// The lines are encoded before the first suspension, in the order given, and the finished list is
// moved into the call.
QCoro::Task<ApiResult<Json>> ReplenishApi::create(QList<ReplenishRequestLine> lines, qint64 warehouseId) {
    PdaApi::Rows items;
    items.reserve(lines.size());
    for (const ReplenishRequestLine& line : lines)
        items.push_back(line.toJson());
    co_return co_await m_pda.createReplenish(std::move(items), warehouseId);
}

/*
 * Forwards the stock lookups to PdaApi and decodes their answers into the structs of stock_rows.h.
 * The two list lookups share pageOf to wrap their rows as a page; detail decodes a single object.
 */
#include "api/stock_api.h"

namespace {
// Works for a row type with a static fromJson that takes the JSON and returns the row. The total
// is set to the number of rows, which marks the page as complete; an empty answer gives a total of
// 0.
template <typename Row> ListPage<Row> pageOf(const PdaApi::Rows& rows) {
    ListPage<Row> page;
    page.total = qint64(rows.size());
    page.rows.reserve(rows.size());
    for (const Json& row : rows)
        page.rows.push_back(Row::fromJson(row));
    return page;
}
} // namespace

StockApi::StockApi(ErpApiClient& client)
    : m_pda(client) {}

QCoro::Task<ApiResult<ListPage<StockHit>>> StockApi::search(bool belowSafety, QString keyword,
                                                            std::optional<qint64> warehouseId) {
    const ApiResult<PdaApi::Rows> answer =
        co_await m_pda.stockSearch(belowSafety, std::move(keyword), warehouseId);
    co_return answer.map(&pageOf<StockHit>);
}

QCoro::Task<ApiResult<StockDetail>> StockApi::detail(qint64 productId) {
    const ApiResult<Json> answer = co_await m_pda.stockDetail(productId);
    co_return answer.map(&StockDetail::fromJson);
}

QCoro::Task<ApiResult<ListPage<ExpiringBatch>>> StockApi::expiring(int days,
                                                                   std::optional<qint64> warehouseId) {
    const ApiResult<PdaApi::Rows> answer = co_await m_pda.expiringBatches(days, warehouseId);
    co_return answer.map(&pageOf<ExpiringBatch>);
}

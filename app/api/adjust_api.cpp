/*
 * Gets the adjustment rows through PdaApi and decodes them with AdjustmentSummary::fromJson into a
 * single page.
 */
#include "api/adjust_api.h"

AdjustApi::AdjustApi(ErpApiClient& client)
    : m_pda(client) {}

QCoro::Task<ApiResult<ListPage<AdjustmentSummary>>>
AdjustApi::adjustments(std::optional<qint64> warehouseId) {
    const ApiResult<PdaApi::Rows> answer = co_await m_pda.adjustList(warehouseId);
    co_return answer.map([](const PdaApi::Rows& rows) {
        ListPage<AdjustmentSummary> page;
        // The total is the count of rows received, so 7 rows give 7.
        page.total = qint64(rows.size());
        page.rows.reserve(rows.size());
        for (const Json& row : rows)
            page.rows.push_back(AdjustmentSummary::fromJson(row));
        return page;
    });
}

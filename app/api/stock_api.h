#pragma once

#include "api/api_result.h"
#include "api/list_page.h"
#include "api/pda_api.h"
#include "api/stock_rows.h"

#include <QCoroTask>

#include <optional>

class ErpApiClient;

// The stock lookups of the terminal ("/pda/stock"), with their answers
// decoded into rows once. The lists come whole, as one page that is also the
// last.
class StockApi {
public:
    explicit StockApi(ErpApiClient& client);

    // Products matching `keyword` (every product when empty), only those
    // below their safety stock when `belowSafety`, with their stock in the
    // warehouse when one is given, else in every warehouse of the store.
    QCoro::Task<ApiResult<ListPage<StockHit>>> search(bool belowSafety, QString keyword,
                                                      std::optional<qint64> warehouseId);
    QCoro::Task<ApiResult<StockDetail>> detail(qint64 productId);
    // Batches expiring within `days` days, or expired.
    QCoro::Task<ApiResult<ListPage<ExpiringBatch>>> expiring(int days, std::optional<qint64> warehouseId);

private:
    PdaApi m_pda;
};

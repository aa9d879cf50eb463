#pragma once

#include "api/api_result.h"
#include "api/list_page.h"
#include "api/pda_api.h"
#include "api/replenish.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class ErpApiClient;

// The replenishment requests of the terminal ("/pda/replenish"), decoded into
// rows once. Requests are sent online only: a failure is the clerk's to retry.
class ReplenishApi {
public:
    explicit ReplenishApi(ErpApiClient& client);

    // The requests of the warehouse (of every warehouse without one), all in
    // one answer: one page that is also the last.
    QCoro::Task<ApiResult<ListPage<ReplenishSummary>>> requests(std::optional<qint64> warehouseId);
    QCoro::Task<ApiResult<ReplenishSuggestion>> suggest(qint64 productId, std::optional<qint64> variantId,
                                                        qint64 warehouseId);
    // Answers the new request.
    QCoro::Task<ApiResult<Json>> create(QList<ReplenishRequestLine> lines, qint64 warehouseId);

private:
    PdaApi m_pda;
};

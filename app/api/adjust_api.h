#pragma once

#include "api/adjustment.h"
#include "api/api_result.h"
#include "api/list_page.h"
#include "api/pda_api.h"

#include <QCoroTask>

#include <optional>

class ErpApiClient;

// The adjustment documents of the terminal ("/pda/adjusts"), decoded into rows
// once. Creating and confirming one is not here: both go through
// PdaOfflineQueue::sendOrQueue, which keeps them when the network is down.
class AdjustApi {
public:
    explicit AdjustApi(ErpApiClient& client);

    // The recent adjustments of the warehouse (of every warehouse without
    // one), all in one answer: one page that is also the last.
    QCoro::Task<ApiResult<ListPage<AdjustmentSummary>>> adjustments(std::optional<qint64> warehouseId);

private:
    PdaApi m_pda;
};

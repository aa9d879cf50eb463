#pragma once

#include "api/api_result.h"
#include "api/pda_api.h"
#include "api/pick_order.h"

#include <QCoroTask>

#include <optional>
#include <vector>

class ErpApiClient;

// The picking calls of the terminal ("/pda/picks"), with their answers
// decoded into rows once. A completion is not here: it goes through
// PdaOfflineQueue::sendOrQueue, which keeps it when the network is down.
class PickingApi {
public:
    explicit PickingApi(ErpApiClient& client);

    // The orders in `status` ("pending", "picking"; empty: every status), in
    // the warehouse when one is given.
    QCoro::Task<ApiResult<std::vector<PickSummary>>> pickList(QString status,
                                                              std::optional<qint64> warehouseId);
    QCoro::Task<ApiResult<PickOrder>> pickDetail(qint64 id);
    // Where the scanned code stands on the order; changes nothing on the service.
    QCoro::Task<ApiResult<PickScan>> scanPickItem(qint64 id, QString code);
    // Saves picked quantities: one {"id", "picked_qty"} object per line.
    QCoro::Task<ApiResult<Json>> updatePickItems(qint64 id, std::vector<Json> items);

private:
    PdaApi m_pda;
};

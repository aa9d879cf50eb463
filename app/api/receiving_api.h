#pragma once

#include "api/api_result.h"
#include "api/list_page.h"
#include "api/pda_api.h"
#include "api/receipt.h"

#include <QCoroTask>

#include <optional>
#include <vector>

class ErpApiClient;

// The receiving calls of the terminal ("/pda/receipts"), with their answers
// decoded into rows once. A completion is not here: it goes through
// PdaOfflineQueue::sendOrQueue, which keeps it when the network is down.
class ReceivingApi {
public:
    explicit ReceivingApi(ErpApiClient& client);

    // The arrivals waiting for a receipt, in the warehouse when one is given.
    QCoro::Task<ApiResult<std::vector<PendingSource>>> pendingSources(std::optional<qint64> warehouseId);
    // One page of the receipts, newest first.
    QCoro::Task<ApiResult<ListPage<ReceiptSummary>>> receipts(std::optional<qint64> warehouseId, int page);
    // Makes a receipt (sent once) and gives its id, or nothing when the answer
    // holds none.
    QCoro::Task<ApiResult<std::optional<qint64>>> createReceipt(QString sourceType, qint64 warehouseId,
                                                                std::optional<qint64> sourceId);
    QCoro::Task<ApiResult<Receipt>> receipt(qint64 id);
    // Saves line changes: each an object of the line's "id" first, then the
    // keys changed.
    QCoro::Task<ApiResult<Json>> saveLines(qint64 id, std::vector<Json> changes);
    QCoro::Task<ApiResult<Json>> reject(qint64 id, QString reason);

private:
    PdaApi m_pda;
};

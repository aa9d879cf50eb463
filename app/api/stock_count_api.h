#pragma once

#include "api/api_result.h"
#include "api/count_task.h"
#include "api/list_page.h"
#include "util/json.h"

#include <QCoroTask>

#include <optional>
#include <vector>

class ErpApiClient;

// The count-task calls of the task list, under "/stock-counts" and "/stock".
// Beside PdaApi rather than in it: PdaApi is the "/pda" family, whose
// answers have one strict envelope and whose paths the offline queue
// replays; these answers come in the service's general list shapes.
class StockCountApi {
public:
    static constexpr int kPendingPageSize = 50;

    explicit StockCountApi(ErpApiClient& client);

    // One page of the tasks waiting to be counted, in the service's order.
    QCoro::Task<ApiResult<ListPage<CountTask>>> pendingTasks(int page);
    // Every stock row of a warehouse, over all the pages the service splits
    // them into: a count built from part of the rows would leave the rest of
    // the warehouse uncounted without anyone noticing.
    QCoro::Task<ApiResult<std::vector<Json>>> warehouseStock(qint64 warehouseId);
    // Creates a count task from `body`. Sent once. Gives the new task, or
    // nothing when the answer holds no task object.
    QCoro::Task<ApiResult<std::optional<CountTask>>> createTask(Json body);

private:
    ErpApiClient& m_client;
};

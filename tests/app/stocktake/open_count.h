#pragma once

#include "await_task.h"

#include "api/api_client.h"
#include "api/count_task.h"
#include "state/stocktake_session.h"
#include "util/json_num.h"

// Starts erp-devserver's first pending open count into `store`, as the task
// list would (a full open count: every line has a book quantity). Gives its id.
inline qint64 startPendingOpenCount(ErpApiClient& api, StocktakeSession& store) {
    const QList<QPair<QString, QString>> query{{QStringLiteral("status"), QStringLiteral("pending")}};
    const ApiResult<Json> tasks = testsupport::awaitTask(api.get(QStringLiteral("/stock-counts"), query));
    for (const Json& task : ErpApiClient::extractList(tasks.data())) {
        if (jsonText(jsonAt(task, "count_mode")) == QStringLiteral("open")) {
            const CountTask summary = CountTask::fromJson(task);
            testsupport::awaitTask(
                store.start(summary.id, summary.name, summary.warehouseId, summary.warehouseName));
            return summary.id;
        }
    }
    qFatal("the development service has no open count task");
}

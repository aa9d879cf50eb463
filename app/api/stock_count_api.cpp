/*
 * Talks to the count-task and stock endpoints directly through ErpApiClient and decodes the
 * general list shapes they answer with. pendingTasks reads one page, warehouseStock gathers all
 * pages as raw rows, and createTask posts a body and unwraps the task from the answer.
 */
#include "api/stock_count_api.h"

#include "api/api_client.h"
#include "state/paged_list.h"
#include "util/json_num.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Only a reference is kept, so the client must outlive this object.
StockCountApi::StockCountApi(ErpApiClient& client)
    : m_client(client) {}

QCoro::Task<ApiResult<ListPage<CountTask>>> StockCountApi::pendingTasks(int page) {
    QList<QPair<QString, QString>> query{{u"status"_s, u"pending"_s},
                                         {u"per_page"_s, QString::number(kPendingPageSize)}};
    // The first page is asked for without a page parameter; 1 and anything below it send the same
    // query.
    if (page > 1)
        query.append({u"page"_s, QString::number(page)});
    const ApiResult<Json> answer = co_await m_client.get(u"/stock-counts"_s, query);
    co_return answer.map([](const Json& body) { return readListPage(body, &CountTask::fromJson); });
}

QCoro::Task<ApiResult<std::vector<Json>>> StockCountApi::warehouseStock(qint64 warehouseId) {
    const QList<QPair<QString, QString>> query{{u"warehouse_id"_s, QString::number(warehouseId)},
                                               {u"per_page"_s, u"2000"_s}};
    co_return co_await getEveryPage(m_client, u"/stock"_s, query, 60s, &ErpApiClient::extractList);
}

QCoro::Task<ApiResult<std::optional<CountTask>>> StockCountApi::createTask(Json body) {
    ErpApiClient::PostOptions options;
    options.timeout = 90s;
    const ApiResult<Json> answer = co_await m_client.post(u"/stock-counts"_s, std::move(body), options);
    co_return answer.map([](const Json& created) -> std::optional<CountTask> {
        const Json& data = jsonAt(created, "data");
        // The task may come bare or wrapped in "data". {"data": {"id": 7}} and {"id": 7} both lead
        // to task 7. When "data" is present it decides alone, so {"data": null} gives nothing
        // instead of a task built from the wrapper.
        const Json& task = created.is_object() && created.contains("data") ? data : created;
        if (!task.is_object())
            return std::nullopt;
        return CountTask::fromJson(task);
    });
}

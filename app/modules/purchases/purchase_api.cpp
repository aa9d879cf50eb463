/*
 * Turns the calls of the purchase form into requests of the shared ERP client. The three list
 * calls go through rows(), which unpacks the answer, while create() posts on its own with a
 * timeout and a key.
 */
#include "modules/purchases/purchase_api.h"

#include "api/api_client.h"
#include "api/pda_api.h"

using namespace Qt::StringLiterals;

PurchaseApi::PurchaseApi(ErpApiClient& client)
    : m_client(client) {}

QCoro::Task<ApiResult<PurchaseApi::Rows>> PurchaseApi::warehouses() {
    return rows(u"/warehouses"_s, {{u"per_page"_s, u"200"_s}});
}

QCoro::Task<ApiResult<PurchaseApi::Rows>> PurchaseApi::suppliers() {
    return rows(u"/suppliers"_s, {{u"per_page"_s, u"200"_s}});
}

QCoro::Task<ApiResult<PurchaseApi::Rows>> PurchaseApi::searchProducts(QString text) {
    return rows(u"/products"_s, {{u"search"_s, text.trimmed()}, {u"per_page"_s, u"30"_s}});
}

QCoro::Task<ApiResult<Json>> PurchaseApi::create(Json body, QString idempotencyKey,
                                                 std::chrono::milliseconds timeout) {
    ApiPostOptions once;
    once.timeout = timeout;
    // An empty key sends no header at all, rather than one with an empty value.
    if (!idempotencyKey.isEmpty())
        once.headers.append({PdaApi::kIdempotencyKeyHeader, idempotencyKey.toUtf8()});
    co_return co_await m_client.post(QString::fromLatin1(kListPath), std::move(body), once);
}

QCoro::Task<ApiResult<PurchaseApi::Rows>> PurchaseApi::rows(QString path,
                                                            QList<QPair<QString, QString>> query) {
    const ApiResult<Json> answer = co_await m_client.get(std::move(path), std::move(query));
    // map() applies extractList to the answer, so callers get rows in place of the raw JSON.
    co_return answer.map(&ErpApiClient::extractList);
}

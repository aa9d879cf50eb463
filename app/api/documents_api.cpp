/*
 * Forwards the list and detail calls to PdaApi and decodes the JSON that comes back into
 * DocumentRow and DocumentDetail.
 */
#include "api/documents_api.h"

DocumentsApi::DocumentsApi(ErpApiClient& client)
    : m_pda(client) {}

QCoro::Task<ApiResult<ListPage<DocumentRow>>> DocumentsApi::documents(QString keyword, QString type,
                                                                      int page) {
    const ApiResult<ListPage<Json>> answer =
        co_await m_pda.documentPage(std::move(keyword), std::move(type), page);
    // The outer map works on the call's result, the inner one on the rows of a copy of the page.
    co_return answer.map(
        [](const ListPage<Json>& rows) { return ListPage<Json>(rows).map(&DocumentRow::fromJson); });
}

QCoro::Task<ApiResult<DocumentDetail>> DocumentsApi::document(QString type, qint64 id) {
    const ApiResult<Json> answer = co_await m_pda.documentDetail(std::move(type), id);
    co_return answer.map(&DocumentDetail::fromJson);
}

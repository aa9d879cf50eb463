/*
 * Forwards the receiving calls to PdaApi and decodes the answers into the structs of receipt.h.
 * The reading calls and createReceipt await the answer and convert its value through
 * ApiResult::map; saveLines and reject return the service's JSON undecoded. The id that
 * createReceipt gives can be passed to receipt to load the new receipt with its lines.
 */
#include "api/receiving_api.h"

#include "util/json_num.h"

ReceivingApi::ReceivingApi(ErpApiClient& client)
    : m_pda(client) {}

QCoro::Task<ApiResult<std::vector<PendingSource>>>
ReceivingApi::pendingSources(std::optional<qint64> warehouseId) {
    const ApiResult<PdaApi::Rows> answer = co_await m_pda.pendingSources(warehouseId);
    // Row order is kept, and each row gives one entry, even when its source id is missing.
    co_return answer.map([](const PdaApi::Rows& rows) {
        std::vector<PendingSource> sources;
        sources.reserve(rows.size());
        for (const Json& row : rows)
            sources.push_back(PendingSource::fromJson(row));
        return sources;
    });
}

QCoro::Task<ApiResult<ListPage<ReceiptSummary>>> ReceivingApi::receipts(std::optional<qint64> warehouseId,
                                                                        int page) {
    const ApiResult<ListPage<Json>> answer = co_await m_pda.receiptPage(warehouseId, page);
    // Two maps are nested: the outer one works on the ApiResult, the inner one on the rows of the
    // page. The page arrives const, so the inner map runs on a copy.
    co_return answer.map(
        [](const ListPage<Json>& rows) { return ListPage<Json>(rows).map(&ReceiptSummary::fromJson); });
}

QCoro::Task<ApiResult<std::optional<qint64>>>
ReceivingApi::createReceipt(QString sourceType, qint64 warehouseId, std::optional<qint64> sourceId) {
    const ApiResult<Json> answer = co_await m_pda.createReceipt(std::move(sourceType), warehouseId, sourceId);
    // An id of 0 stands for none, so it becomes nullopt and callers cannot go on to open receipt
    // 0. An answer with id 42 gives 42.
    co_return answer.map([](const Json& receipt) -> std::optional<qint64> {
        const qint64 id = jsonId(jsonAt(receipt, "id"));
        return id != 0 ? std::optional(id) : std::nullopt;
    });
}

QCoro::Task<ApiResult<Receipt>> ReceivingApi::receipt(qint64 id) {
    const ApiResult<Json> answer = co_await m_pda.receiptDetail(id);
    co_return answer.map(&Receipt::fromJson);
}

QCoro::Task<ApiResult<Json>> ReceivingApi::saveLines(qint64 id, std::vector<Json> changes) {
    co_return co_await m_pda.updateReceiptItems(id, std::move(changes));
}

QCoro::Task<ApiResult<Json>> ReceivingApi::reject(qint64 id, QString reason) {
    co_return co_await m_pda.rejectReceipt(id, std::move(reason));
}

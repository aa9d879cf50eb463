#pragma once

#include "api/api_result.h"
#include "util/json.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <vector>

class ErpApiClient;

// The ERP service calls of purchase management. Lists come back as their
// object rows, wherever the answer put them.
class PurchaseApi {
public:
    using Rows = std::vector<Json>;

    // The order list, paged by the shared list machinery.
    static constexpr auto kListPath = "/purchases";

    explicit PurchaseApi(ErpApiClient& client);

    // The options of the entry form: every warehouse and every supplier (one
    // page of 200 holds a store's).
    QCoro::Task<ApiResult<Rows>> warehouses();
    QCoro::Task<ApiResult<Rows>> suppliers();
    // The first 30 products matching `text` by name, code or barcode.
    QCoro::Task<ApiResult<Rows>> searchProducts(QString text);
    // Creates an order from the save body. Sent once: a repeat would make a
    // second order. `idempotencyKey` goes out as the "Idempotency-Key" header,
    // so that a service that honours it answers a second try of the same order
    // with the one it already made.
    QCoro::Task<ApiResult<Json>> create(Json body, QString idempotencyKey, std::chrono::milliseconds timeout);

private:
    QCoro::Task<ApiResult<Rows>> rows(QString path, QList<QPair<QString, QString>> query);

    ErpApiClient& m_client;
};

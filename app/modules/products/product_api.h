#pragma once

#include "api/api_result.h"
#include "util/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class ErpApiClient;

// A choice of the product form's category drop-down.
struct ProductCategory {
    qint64 id = 0;
    QString name;

    static ProductCategory fromJson(const Json& row);
};

// The product master-data calls of the store.
class ProductApi {
public:
    explicit ProductApi(ErpApiClient& client)
        : m_client(client) {}

    QCoro::Task<ApiResult<std::vector<ProductCategory>>> categories();
    // Creates a product when `id` is absent, else replaces product `id`.
    // A create is never repeated by the client: a lost answer could mean two products.
    QCoro::Task<ApiResult<Json>> save(std::optional<qint64> id, Json body);

private:
    ErpApiClient& m_client;
};

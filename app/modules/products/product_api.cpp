/*
 * Sends the product calls through a client held by reference, which must outlive each awaited
 * call, and reports the outcome as an ApiResult for the caller to check.
 */
#include "modules/products/product_api.h"

#include "api/api_client.h"
#include "util/json_num.h"

using namespace Qt::StringLiterals;

ProductCategory ProductCategory::fromJson(const Json& row) {
    return ProductCategory{jsonId(jsonAt(row, "id")), jsonText(jsonAt(row, "name"))};
}

QCoro::Task<ApiResult<std::vector<ProductCategory>>> ProductApi::categories() {
    const ApiResult<Json> answer = co_await m_client.get(u"/categories"_s);
    co_return answer.map([](const Json& body) {
        std::vector<ProductCategory> categories;
        for (const Json& row : ErpApiClient::extractList(body))
            categories.push_back(ProductCategory::fromJson(row));
        return categories;
    });
}

QCoro::Task<ApiResult<Json>> ProductApi::save(std::optional<qint64> id, Json body) {
    // Only an absent id creates: an id of 0 is present and would go out as a PUT to /products/0.
    if (id)
        co_return co_await m_client.put(u"/products/"_s + QString::number(*id), std::move(body));
    co_return co_await m_client.post(u"/products"_s, std::move(body));
}

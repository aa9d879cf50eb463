// The reference lists of the product and purchase forms: categories and suppliers.
#include "routes.h"

#include "../api_router.h"
#include "../list_query.h"
#include "../reference_lists.h"

#include <algorithm>

namespace {
// The purchase form asks for every supplier at once; pages stop at this size.
constexpr int kMaxSupplierPage = 200;
} // namespace

void registerReferenceRoutes(ApiRouter& router) {
    ServiceContext& context = router.context();
    router.get("/categories", Access::StoreScoped, [&context](const ApiRequest&) {
        return ApiResponse::ok(Json{{"data", ReferenceLists(context.db).categories()}});
    });
    router.get("/suppliers", Access::StoreScoped, [&context](const ApiRequest& r) {
        ListQuery query = ListQuery::read(r, 30, {"search", "keyword"});
        query.perPage = std::min(query.perPage, kMaxSupplierPage);
        auto [rows, total] = ReferenceLists(context.db).suppliers(query);
        return ApiResponse::ok(query.answer(std::move(rows), total));
    });
}

// Purchase orders: the list, one order with its lines, and creating one.
#include "routes.h"

#include "../api_error.h"
#include "../api_router.h"
#include "../list_query.h"
#include "../purchase_book.h"
#include "../warehouse_directory.h"
#include "pda_path_id.h"

namespace {
constexpr const char* kNotFound = "采购单不存在或已被删除";

PurchaseBook book(ServiceContext& context, const ApiRequest& request) {
    return PurchaseBook(context.db, WarehouseDirectory(context.db).visibleIds(request.caller().storeId));
}
} // namespace

void registerPurchaseRoutes(ApiRouter& router) {
    ServiceContext& context = router.context();
    router.get("/purchases", Access::StoreScoped, [&context](const ApiRequest& r) {
        const ListQuery query = ListQuery::read(r, 30, {"search", "keyword"});
        PurchaseBook::Filter filter;
        filter.warehouseId = ListQuery::optionalId(r, "warehouse_id");
        filter.status = r.query("status");
        if (!filter.status.empty() && filter.status != "all" && !PurchaseBook::isStatus(filter.status))
            throw ApiError::validation("status", "状态无效");
        if (filter.status == "all")
            filter.status.clear();
        auto [rows, total] = book(context, r).list(query, filter);
        return ApiResponse::ok(query.answer(std::move(rows), total));
    });
    router.get(R"(/purchases/(\d+))", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::ok(Json{{"data", book(context, r).detail(pdaPathId(r, kNotFound))}});
    });
    // A creation may carry an "Idempotency-Key" header: its repeat in the same
    // store is answered with the order the first one made.
    router.post("/purchases", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::created(
            Json{{"data", book(context, r).create(r.body(), CreationKey::fromRequest(r))}});
    });
}

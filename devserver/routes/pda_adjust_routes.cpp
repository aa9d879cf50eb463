// Terminal stock adjustments: the history list, creating a document and
// confirming it (which moves the stock).
#include "routes.h"

#include "../adjust_book.h"
#include "../api_error.h"
#include "../api_router.h"
#include "../list_query.h"
#include "../warehouse_directory.h"
#include "pda_path_id.h"

namespace {
constexpr const char* kNotFound = "调整单不存在或已被删除";

AdjustBook book(ServiceContext& context, const ApiRequest& request) {
    return AdjustBook(context.db, WarehouseDirectory(context.db).visibleIds(request.caller().storeId));
}
} // namespace

void registerPdaAdjustRoutes(ApiRouter& router) {
    ServiceContext& context = router.context();
    router.get("/pda/adjusts", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::ok(
            Json{{"data", book(context, r).list(ListQuery::optionalId(r, "warehouse_id"))}});
    });
    // A creation may carry an "Idempotency-Key" header: its repeat in the same
    // store is answered with the document the first one made.
    router.post("/pda/adjusts", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::created(
            Json{{"data", book(context, r).create(r.body(), CreationKey::fromRequest(r))}});
    });
    router.get(R"(/pda/adjusts/(\d+))", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::ok(Json{{"data", book(context, r).detail(pdaPathId(r, kNotFound))}});
    });
    router.post(R"(/pda/adjusts/(\d+)/confirm)", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::ok(Json{{"data", book(context, r).confirm(pdaPathId(r, kNotFound))}});
    });
}

// Terminal picking: pick orders, scanning against an order, saving picked
// quantities and completing.
#include "routes.h"

#include "../api_router.h"
#include "../list_query.h"
#include "../pick_book.h"
#include "../warehouse_directory.h"
#include "pda_path_id.h"

namespace {
// Connects the terminal's picking steps to a PickBook, which is built for the request with the
// warehouses visible to the caller's store. The handlers hold no picking state of their own: they
// read the order id from the path, pass on the body where a step needs one, and wrap the result
// under "data".
constexpr const char* kNotFound = "拣货单不存在或已被删除";

PickBook book(ServiceContext& context, const ApiRequest& request) {
    return PickBook(context.db, WarehouseDirectory(context.db).visibleIds(request.caller().storeId));
}
} // namespace

void registerPdaPickRoutes(ApiRouter& router) {
    ServiceContext& context = router.context();
    router.get("/pda/picks", Access::StoreScoped, [&context](const ApiRequest& r) {
        const Json data = book(context, r).list(ListQuery::optionalId(r, "warehouse_id"), r.query("status"));
        return ApiResponse::ok(Json{{"data", data}});
    });
    // The pattern sets no length limit, so pdaPathId has to refuse ids over 18 digits with
    // kNotFound before std::stoll could overflow.
    router.get(R"(/pda/picks/(\d+))", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::ok(Json{{"data", book(context, r).detail(pdaPathId(r, kNotFound))}});
    });
    router.post(R"(/pda/picks/(\d+)/scan)", Access::StoreScoped, [&context](const ApiRequest& r) {
        // Scanning also takes the store id, which the book is not given when it is built.
        const Json data = book(context, r).scan(pdaPathId(r, kNotFound), r.caller().storeId, r.body());
        return ApiResponse::ok(Json{{"data", data}});
    });
    router.post(R"(/pda/picks/(\d+)/pick)", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::ok(
            Json{{"data", book(context, r).savePicked(pdaPathId(r, kNotFound), r.body())}});
    });
    router.post(R"(/pda/picks/(\d+)/complete)", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::ok(Json{{"data", book(context, r).complete(pdaPathId(r, kNotFound))}});
    });
}

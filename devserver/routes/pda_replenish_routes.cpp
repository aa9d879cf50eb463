// Terminal replenishment requests: the suggestion for one product, the
// history of a warehouse and sending a request.
#include "routes.h"

#include "../api_router.h"
#include "../list_query.h"
#include "../replenish_book.h"
#include "../warehouse_directory.h"

namespace {
// Answers replenishment calls through a ReplenishBook built for the request from the warehouses
// the caller's store may see. Reading ids from the query happens here; choosing quantities and
// writing the request are left to the book.
ReplenishBook book(ServiceContext& context, const ApiRequest& request) {
    return ReplenishBook(context.db, WarehouseDirectory(context.db).visibleIds(request.caller().storeId));
}
} // namespace

void registerPdaReplenishRoutes(ApiRouter& router) {
    ServiceContext& context = router.context();
    router.get("/pda/replenish", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::ok(
            Json{{"data", book(context, r).list(ListQuery::optionalId(r, "warehouse_id"))}});
    });
    router.get("/pda/replenish/suggest", Access::StoreScoped, [&context](const ApiRequest& r) {
        // The three ids go on as optionals, so a missing one reaches the book as an empty value
        // and is not refused in this handler, unlike the product id of the stock detail lookup.
        return ApiResponse::ok(Json{{"data", book(context, r)
                                                 .suggest(ListQuery::optionalId(r, "product_id"),
                                                          ListQuery::optionalId(r, "variant_id"),
                                                          ListQuery::optionalId(r, "warehouse_id"))}});
    });
    router.post("/pda/replenish", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::created(Json{{"data", book(context, r).create(r.body())}});
    });
}

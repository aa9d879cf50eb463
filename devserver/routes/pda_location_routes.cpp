// Terminal storage locations: the list of a warehouse, saving one (new or
// edited) and finding the one a shelf barcode is bound to.
#include "routes.h"

#include "../api_router.h"
#include "../body_reader.h"
#include "../list_query.h"
#include "../location_book.h"
#include "../warehouse_directory.h"

namespace {
// Serves storage locations through a LocationBook built for the request and handed the warehouses
// the caller's store may see. The handlers turn query or body values into its arguments and put
// its answer under "data".
LocationBook book(ServiceContext& context, const ApiRequest& request) {
    return LocationBook(context.db, WarehouseDirectory(context.db).visibleIds(request.caller().storeId));
}
} // namespace

void registerPdaLocationRoutes(ApiRouter& router) {
    ServiceContext& context = router.context();
    router.get("/pda/locations", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::ok(
            Json{{"data", book(context, r).list(ListQuery::optionalId(r, "warehouse_id"))}});
    });
    router.get("/pda/locations/scan", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::ok(
            Json{{"data", book(context, r).scan(BodyReader::text(Json(r.query("barcode"))))}});
    });
    router.post("/pda/locations", Access::StoreScoped, [&context](const ApiRequest& r) {
        // Decided from the request, not from the saved row: a body whose id reads as null is
        // answered as created, and one with an id as ok.
        const bool editing = !BodyReader::field(r.body(), "id").is_null();
        const Json saved = book(context, r).save(r.body());
        return editing ? ApiResponse::ok(Json{{"data", saved}}) : ApiResponse::created(Json{{"data", saved}});
    });
}

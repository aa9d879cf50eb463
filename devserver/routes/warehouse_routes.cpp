// The warehouses the current store may work with.
#include "routes.h"

#include "../api_router.h"
#include "../warehouse_directory.h"

// Answers GET /warehouses with every row the directory lists for the caller's store, as one page
// whose meta gives the row count as both per_page and total.
void registerWarehouseRoutes(ApiRouter& router) {
    ServiceContext& context = router.context();
    router.get("/warehouses", Access::StoreScoped, [&context](const ApiRequest& r) {
        Json rows = WarehouseDirectory(context.db).list(r.caller().storeId);
        // Counted first, as rows is moved from below.
        const std::size_t count = rows.size();
        Json body = Json::object();
        body["data"] = std::move(rows);
        body["meta"] = Json{{"current_page", 1}, {"last_page", 1}, {"per_page", count}, {"total", count}};
        return ApiResponse::ok(std::move(body));
    });
}

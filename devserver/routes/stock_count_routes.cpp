// Count tasks: the pending list, creating a full count, downloading a task's
// lines, uploading counts and handing the task in.
#include "routes.h"

#include "../api_error.h"
#include "../api_router.h"
#include "../list_query.h"
#include "../stock_count_book.h"
#include "../warehouse_directory.h"

#include <algorithm>

namespace {
// Runs a count task from creation through downloading lines and uploading counts to handing it in.
// Routes that name a task pass through visibleTask first, because the StockCountBook calls behind
// them receive only the task id and not the caller's warehouses. The constant caps how many lines
// one download page may hold.
constexpr int kMaxLinePage = 500;

// The task of the path when the caller's store may see it; 404 otherwise.
std::int64_t visibleTask(ServiceContext& context, const ApiRequest& request) {
    const std::string text = request.pathPart(1);
    const auto visible = WarehouseDirectory(context.db).visibleIds(request.caller().storeId);
    // The length test must stand first: it short-circuits, so std::stoll is not reached with a
    // number too long for 64 bits. A task that is missing and one the store may not see give the
    // same 404.
    if (text.size() > 18 || !StockCountBook(context.db).find(std::stoll(text), visible))
        throw ApiError::notFound("盘点单不存在或已被删除");
    return std::stoll(text);
}
} // namespace

void registerStockCountRoutes(ApiRouter& router) {
    ServiceContext& context = router.context();
    router.get("/stock-counts", Access::StoreScoped, [&context](const ApiRequest& r) {
        const ListQuery query = ListQuery::read(r, 30, {"search", "keyword"});
        WarehouseDirectory warehouses(context.db);
        StockCountBook::Filter filter;
        filter.warehouseIds = warehouses.visibleIds(r.caller().storeId);
        // A warehouse outside the store's view leaves the filter with an empty warehouse list and
        // raises no error, unlike in the product list.
        if (const auto chosen = ListQuery::optionalId(r, "warehouse_id"))
            filter.warehouseIds = warehouses.isVisible(r.caller().storeId, *chosen)
                                      ? std::vector<std::int64_t>{*chosen}
                                      : std::vector<std::int64_t>{};
        filter.status = r.query("status");
        // An empty status is let through as no choice; other text must be one of the two known
        // states.
        if (!filter.status.empty() && filter.status != "pending" && filter.status != "submitted")
            throw ApiError::validation("status", "状态只能是 pending 或 submitted");
        auto [rows, total] = StockCountBook(context.db).list(query, filter);
        return ApiResponse::ok(query.answer(std::move(rows), total));
    });
    router.post("/stock-counts", Access::StoreScoped, [&context](const ApiRequest& r) {
        const auto visible = WarehouseDirectory(context.db).visibleIds(r.caller().storeId);
        // There is no task to check yet, so the visible warehouses go to create along with the
        // user id.
        Json task = StockCountBook(context.db).create(r.body(), r.caller().userId, visible);
        return ApiResponse::created(Json{{"data", std::move(task)}});
    });
    router.get(R"(/stock-counts/(\d+))", Access::StoreScoped, [&context](const ApiRequest& r) {
        // A large task's lines come in pages, at most kMaxLinePage each
        // whatever "per_page" asks for; the paging stands next to "check".
        ListQuery page = ListQuery::read(r, kMaxLinePage);
        // A request for 2000 lines is cut to 500, while one for 50 stays at 50.
        page.perPage = std::min(page.perPage, kMaxLinePage);
        ListQuery::optionalId(r, "warehouse_id");
        const std::int64_t id = visibleTask(context, r);
        // The book gets the address of a local variable, so it may use the paging only during this
        // call.
        return ApiResponse::ok(Json{{"data", StockCountBook(context.db).detail(id, &page)}});
    });
    router.put(R"(/stock-counts/(\d+)/items)", Access::StoreScoped, [&context](const ApiRequest& r) {
        // Must come before saveCounts, which is given no warehouses to check against.
        const std::int64_t id = visibleTask(context, r);
        return ApiResponse::ok(Json{{"data", StockCountBook(context.db).saveCounts(id, r.body())}});
    });
    router.post(R"(/stock-counts/(\d+)/submit)", Access::StoreScoped, [&context](const ApiRequest& r) {
        // As with saving counts, visibility is settled here before the task is handed in.
        const std::int64_t id = visibleTask(context, r);
        return ApiResponse::ok(Json{{"data", StockCountBook(context.db).submit(id)}});
    });
}

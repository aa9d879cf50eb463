// Stock per product and warehouse.
#include "routes.h"

#include "../api_error.h"
#include "../api_router.h"
#include "../list_query.h"
#include "../stock_ledger.h"
#include "../warehouse_directory.h"

#include <algorithm>

namespace {
// One page holds at most this many rows whatever "per_page" asks for, as
// services bound their pages; the answer's paging says how many there are.
constexpr int kMaxStockPage = 1000;
} // namespace

void registerStockRoutes(ApiRouter& router) {
    ServiceContext& context = router.context();
    router.get("/stock", Access::StoreScoped, [&context](const ApiRequest& r) {
        ListQuery query = ListQuery::read(r, 30, {"search", "keyword"});
        query.perPage = std::min(query.perPage, kMaxStockPage);
        WarehouseDirectory warehouses(context.db);
        StockLedger::Filter filter;
        if (const auto chosen = ListQuery::optionalId(r, "warehouse_id")) {
            if (!warehouses.isVisible(r.caller().storeId, *chosen))
                throw ApiError::validation("warehouse_id", "仓库不存在或不属于当前门店");
            filter.warehouseIds = {*chosen};
        } else {
            filter.warehouseIds = warehouses.visibleIds(r.caller().storeId);
        }
        filter.productId = ListQuery::optionalId(r, "product_id");
        auto [rows, total] = StockLedger(context.db).list(query, filter);
        return ApiResponse::ok(query.answer(std::move(rows), total));
    });
}

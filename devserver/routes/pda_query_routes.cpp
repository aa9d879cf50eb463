// Terminal lookups: stock by keyword, one product's stock, near-expiry
// batches, and the documents centre.
#include "routes.h"

#include "../api_error.h"
#include "../api_router.h"
#include "../document_index.h"
#include "../list_query.h"
#include "../stock_query.h"
#include "../warehouse_directory.h"
#include "pda_path_id.h"

namespace {
// The warehouses a lookup covers: the one asked for, else all the store may see.
std::vector<std::int64_t> scope(ServiceContext& context, const ApiRequest& request) {
    WarehouseDirectory warehouses(context.db);
    const std::int64_t storeId = request.caller().storeId;
    // A chosen warehouse outside the store's view is refused with a validation error, so it cannot
    // be mistaken for a warehouse without stock.
    if (const auto chosen = ListQuery::optionalId(request, "warehouse_id")) {
        if (!warehouses.isVisible(storeId, *chosen))
            throw ApiError::validation("warehouse_id", "仓库不存在或不属于当前门店");
        return {*chosen};
    }
    return warehouses.visibleIds(storeId);
}

// Cuts blanks at both ends and keeps those inside. For two spaces, "A1" and one space, first is 2
// and the last non-blank is 3, so 3 - 2 + 1 = 2 characters remain; text of blanks alone gives an
// empty string.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}
} // namespace

void registerPdaQueryRoutes(ApiRouter& router) {
    ServiceContext& context = router.context();
    router.get("/pda/stock/search", Access::StoreScoped, [&context](const ApiRequest& r) {
        // Only the exact text "1" turns the filter on; "true" leaves it off.
        const bool belowSafety = r.query("below_safety") == "1";
        const Json data =
            StockQuery(context.db, scope(context, r)).search(trimmed(r.query("keyword")), belowSafety);
        return ApiResponse::ok(Json{{"data", data}});
    });
    router.get("/pda/stock/detail", Access::StoreScoped, [&context](const ApiRequest& r) {
        const auto productId = ListQuery::optionalId(r, "product_id");
        if (!productId)
            throw ApiError::validation("product_id", "请指定商品");
        return ApiResponse::ok(Json{{"data", StockQuery(context.db, scope(context, r)).detail(*productId)}});
    });
    router.get("/pda/stock/expiring", Access::StoreScoped, [&context](const ApiRequest& r) {
        // Without "days" the window is 30 days. Text that is present but yields no number is an
        // error and does not fall back to 30.
        int days = 30;
        if (!r.query("days").empty()) {
            const auto given = ListQuery::optionalId(r, "days");
            if (!given || *given > 3650)
                throw ApiError::validation("days", "天数必须是 1 到 3650 之间的整数");
            // The cast to int relies on the limit of 3650 checked above; a larger 64-bit value
            // might not fit and would change.
            days = static_cast<int>(*given);
        }
        return ApiResponse::ok(Json{{"data", StockQuery(context.db, scope(context, r)).expiring(days)}});
    });
    router.get("/pda/documents", Access::StoreScoped, [&context](const ApiRequest& r) {
        const ListQuery query = ListQuery::read(r, 30, {"keyword"});
        // Documents are looked up over all visible warehouses, without the narrowing to one
        // warehouse that scope does for the stock lookups.
        const auto visible = WarehouseDirectory(context.db).visibleIds(r.caller().storeId);
        return ApiResponse::ok(
            Json{{"data", DocumentIndex(context.db, visible).list(r.query("type"), query)}});
    });
    router.get(R"(/pda/documents/([a-z_]+)/(\d+))", Access::StoreScoped, [&context](const ApiRequest& r) {
        // The id is the second capture here, after the document type, so pdaPathId, which reads
        // the first, cannot be used. The length check must come before std::stoll, which throws on
        // numbers beyond 64 bits.
        const std::string idText = r.pathPart(2);
        if (idText.size() > 18)
            throw ApiError::notFound("单据不存在或已被删除");
        const auto visible = WarehouseDirectory(context.db).visibleIds(r.caller().storeId);
        const Json data = DocumentIndex(context.db, visible).detail(r.pathPart(1), std::stoll(idText));
        return ApiResponse::ok(Json{{"data", data}});
    });
}

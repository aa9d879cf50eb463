// Terminal receiving: arrivals waiting for a receipt, receipts, line edits,
// completion and rejection.
#include "routes.h"

#include "../api_router.h"
#include "../list_query.h"
#include "../receipt_book.h"
#include "../warehouse_directory.h"
#include "pda_path_id.h"

namespace {
// Carries receiving from the terminal to a ReceiptBook that is built for the request with the
// warehouses visible to the caller's store. A receipt is made from the request body, and later
// steps address it by the id in the path. These handlers only pass arguments and wrap answers, so
// the rules on what a receipt allows belong in the book.
constexpr const char* kNotFound = "验收单不存在或已被删除";

ReceiptBook book(ServiceContext& context, const ApiRequest& request) {
    return ReceiptBook(context.db, WarehouseDirectory(context.db).visibleIds(request.caller().storeId));
}
} // namespace

void registerPdaReceiptRoutes(ApiRouter& router) {
    ServiceContext& context = router.context();
    router.get("/pda/receipts", Access::StoreScoped, [&context](const ApiRequest& r) {
        const ListQuery query = ListQuery::read(r, 30);
        // Only the page number and page size of the query go to the book, beside the optional
        // warehouse.
        const Json data =
            book(context, r).receipts(ListQuery::optionalId(r, "warehouse_id"), query.page, query.perPage);
        return ApiResponse::ok(Json{{"data", data}});
    });
    // This path cannot be taken for a receipt id, since the pattern for one accepts digits only.
    router.get("/pda/receipts/pending-sources", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::ok(
            Json{{"data", book(context, r).pendingSources(ListQuery::optionalId(r, "warehouse_id"))}});
    });
    router.post("/pda/receipts", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::created(Json{{"data", book(context, r).create(r.body())}});
    });
    router.get(R"(/pda/receipts/(\d+))", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::ok(Json{{"data", book(context, r).detail(pdaPathId(r, kNotFound))}});
    });
    router.put(R"(/pda/receipts/(\d+)/items)", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::ok(
            Json{{"data", book(context, r).updateItems(pdaPathId(r, kNotFound), r.body())}});
    });
    router.post(R"(/pda/receipts/(\d+)/complete)", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::ok(Json{{"data", book(context, r).complete(pdaPathId(r, kNotFound))}});
    });
    // Rejecting hands the body to the book, while completing needs nothing but the id.
    router.post(R"(/pda/receipts/(\d+)/reject)", Access::StoreScoped, [&context](const ApiRequest& r) {
        return ApiResponse::ok(Json{{"data", book(context, r).reject(pdaPathId(r, kNotFound), r.body())}});
    });
}

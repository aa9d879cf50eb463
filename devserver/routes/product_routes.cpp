// The product list, barcode resolution, and creating and editing products.
#include "routes.h"

#include "../api_error.h"
#include "../api_router.h"
#include "../list_query.h"
#include "../product_catalog.h"
#include "../product_editor.h"
#include "../warehouse_directory.h"

namespace {
// Reads and saves products for the caller's store. Reading goes through ProductCatalog with a
// filter that names the store and the warehouses whose stock counts; writing goes through
// ProductEditor, after which the product is read back through the catalog for the answer.
// Resolving a barcode takes two steps, first from code to match and then from match to product.
constexpr std::size_t kMaxCodeBytes = 64;

// The length given to substr is last - first + 1, so one character between blanks, with first and
// last both 1, gives a length of 1. The early return is needed because blank text has no first
// position to subtract.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The warehouses whose stock a product answer counts: one chosen warehouse, or
// every warehouse the store may see.
std::vector<std::int64_t> stockWarehouses(ServiceContext& context, const ApiRequest& request) {
    WarehouseDirectory warehouses(context.db);
    const std::int64_t storeId = request.caller().storeId;
    if (const auto chosen = ListQuery::optionalId(request, "warehouse_id")) {
        // Checked before the id enters the filter, so stock of a warehouse outside the store's
        // view is not counted in the answer.
        if (!warehouses.isVisible(storeId, *chosen))
            throw ApiError::validation("warehouse_id", "仓库不存在或不属于当前门店");
        return {*chosen};
    }
    return warehouses.visibleIds(storeId);
}

ApiResponse listProducts(ServiceContext& context, const ApiRequest& request) {
    const ListQuery query = ListQuery::read(request, 30, {"search", "keyword"});
    ProductCatalog::Filter filter;
    filter.storeId = request.caller().storeId;
    filter.categoryId = ListQuery::optionalId(request, "category_id");
    filter.warehouseIds = stockWarehouses(context, request);
    // The total comes back apart from the rows because the paging in the answer needs it as well
    // as the rows.
    auto [rows, total] = ProductCatalog(context.db).list(query, filter);
    return ApiResponse::ok(query.answer(std::move(rows), total));
}

ApiResponse showProduct(ServiceContext& context, const ApiRequest& request) {
    ProductCatalog::Filter filter;
    filter.storeId = request.caller().storeId;
    // Runs before the product lookup, so an invisible warehouse gives a validation error even when
    // the product does not exist.
    filter.warehouseIds = stockWarehouses(context, request);
    const std::string idText = request.pathPart(1);
    std::optional<Json> product;
    // An id over 18 digits skips the lookup and leaves the product empty, so it ends in the same
    // 404 as an unknown id and std::stoll cannot overflow.
    if (idText.size() <= 18)
        product = ProductCatalog(context.db).find(std::stoll(idText), filter);
    if (!product)
        throw ApiError::notFound("商品不存在或已被删除");
    return ApiResponse::ok(Json{{"data", std::move(*product)}});
}

// The product as the list shows it, after a save.
Json savedProduct(ServiceContext& context, const ApiRequest& request, std::int64_t productId) {
    ProductCatalog::Filter filter;
    filter.storeId = request.caller().storeId;
    // Stock is counted over all visible warehouses here, whatever "warehouse_id" the saving
    // request carried.
    filter.warehouseIds = WarehouseDirectory(context.db).visibleIds(filter.storeId);
    // If the lookup finds nothing after the save, "data" is null and the answer still reports
    // success.
    return Json{{"data", ProductCatalog(context.db).find(productId, filter).value_or(Json())}};
}

ApiResponse createProduct(ServiceContext& context, const ApiRequest& request) {
    const std::int64_t id = ProductEditor(context.db, request.caller().storeId).create(request.body());
    return ApiResponse::created(savedProduct(context, request, id));
}

ApiResponse updateProduct(ServiceContext& context, const ApiRequest& request) {
    const std::string idText = request.pathPart(1);
    // Must stay ahead of std::stoll: the route accepts any number of digits, and a 20-digit id
    // would make it throw std::out_of_range instead of giving a 404.
    if (idText.size() > 18)
        throw ApiError::notFound("商品不存在或已被删除");
    const std::int64_t id = std::stoll(idText);
    ProductEditor(context.db, request.caller().storeId).update(id, request.body());
    return ApiResponse::ok(savedProduct(context, request, id));
}

ApiResponse productByCode(ServiceContext& context, const ApiRequest& request) {
    const Json& body = request.body();
    // The order of these checks matters: reading a key from a const Json needs the key to be
    // there, and get<std::string> needs a string.
    if (!body.contains("barcode") || body["barcode"].is_null())
        throw ApiError::validation("barcode", "请输入条码");
    if (!body["barcode"].is_string())
        throw ApiError::validation("barcode", "条码必须是文本");
    const std::string code = trimmed(body["barcode"].get<std::string>());
    if (code.empty())
        throw ApiError::validation("barcode", "请输入条码");
    // Measured after trimming and in bytes, so surrounding blanks do not count; 64 bytes pass and
    // 65 are refused.
    if (code.size() > kMaxCodeBytes)
        throw ApiError::validation("barcode", "条码过长");

    ProductCatalog catalog(context.db);
    const std::int64_t storeId = request.caller().storeId;
    const std::optional<CodeMatch> match = catalog.match(code, storeId);
    Json data = Json::object();
    // An unknown code is an ordinary answer, not an error: the terminal shows "not found".
    if (!match) {
        data["matched"] = false;
        data["code"] = code;
        // The key is kept with a null value, so "product" is present in the answer whether or not
        // the code matched.
        data["product"] = Json();
        return ApiResponse::ok(Json{{"data", std::move(data)}});
    }
    ProductCatalog::Filter filter;
    filter.storeId = storeId;
    filter.warehouseIds = WarehouseDirectory(context.db).visibleIds(storeId);
    data["matched"] = true;
    data["code"] = code;
    data["kind"] = match->kind;
    // The match and the product are read separately, so "matched" can be true while "product" is
    // null, if the filtered lookup finds nothing.
    data["product"] = catalog.find(match->productId, filter).value_or(Json());
    data["unit_name"] = match->unitName;
    data["unit_rate"] = match->unitRate;
    data["box_inner"] = match->boxInner ? Json(*match->boxInner) : Json();
    data["variant_id"] = match->variantId ? Json(*match->variantId) : Json();
    // The variant is looked up only when the match names one; otherwise both variant keys are
    // null.
    data["variant"] = match->variantId ? catalog.variant(*match->variantId) : Json();
    return ApiResponse::ok(Json{{"data", std::move(data)}});
}
} // namespace

void registerProductRoutes(ApiRouter& router) {
    ServiceContext& context = router.context();
    router.get("/products", Access::StoreScoped,
               [&context](const ApiRequest& r) { return listProducts(context, r); });
    router.get(R"(/products/(\d+))", Access::StoreScoped,
               [&context](const ApiRequest& r) { return showProduct(context, r); });
    router.post("/products", Access::StoreScoped,
                [&context](const ApiRequest& r) { return createProduct(context, r); });
    router.put(R"(/products/(\d+))", Access::StoreScoped,
               [&context](const ApiRequest& r) { return updateProduct(context, r); });
    router.post("/products/by-code", Access::StoreScoped,
                [&context](const ApiRequest& r) { return productByCode(context, r); });
}

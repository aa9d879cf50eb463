/*
 * Builds product JSON for pages and single lookups, and resolves scanned codes to a product,
 * carton or variant. Pages and single lookups share one column list and one row mapper, which runs
 * two further queries per product, for stock and for variants. Listing, finding and matching see
 * products whose store_id is NULL (shared) or the caller's. The public methods open Database::run
 * and hand its database to the helpers.
 */
#include "product_catalog.h"

#include "database.h"
#include "list_query.h"
#include "sql_values.h"

namespace {
// The order is a contract with productFromRow, which reads these columns by index 0 to 20; a new
// column belongs at the end, with its index added there. The text includes FROM, so callers append
// WHERE directly. The LEFT JOINs keep products that have no category or supplier.
const char* const kColumns =
    "p.id, p.product_code, p.name, p.spec, p.unit, p.barcode, p.box_barcode, p.box_unit, p.box_inner, "
    "p.category_id, c.name, p.supplier_id, s.name, p.cost_price, p.retail_price, p.alert_quantity, "
    "p.shelf_life_days, p.status, p.desc_cn, p.created_at, p.updated_at "
    "FROM products p LEFT JOIN categories c ON c.id = p.category_id LEFT JOIN suppliers s ON s.id = "
    "p.supplier_id ";

// Gives an empty array for a product without variants; productFromRow derives has_variants from
// that.
Json variantsOf(Database& db, std::int64_t productId) {
    Json variants = Json::array();
    auto st = db.prepare("SELECT id, sku_code, name, barcode, retail_price FROM product_variants "
                         "WHERE product_id = ? ORDER BY id");
    st.bind(1, productId);
    while (st.step())
        variants.push_back(Json{{"id", st.integer(0)},
                                {"sku_code", st.text(1)},
                                {"name", st.text(2)},
                                {"barcode", st.text(3)},
                                {"retail_price", st.isNull(4) ? Json() : Json(st.real(4))}});
    return variants;
}

// Returns the stock rows of the given warehouses and puts their sum in `total`, overwriting what
// was there. Quantities 3 and 4.5 give 7.5. A warehouse without a stock row for the product is
// left out rather than shown as zero.
Json stockOf(Database& db, std::int64_t productId, const std::vector<std::int64_t>& warehouseIds,
             double& total) {
    Json rows = Json::array();
    total = 0;
    if (warehouseIds.empty())
        return rows;
    auto st = db.prepare(
        "SELECT w.id, w.name, st.quantity FROM stock st JOIN warehouses w ON w.id = st.warehouse_id "
        "WHERE st.product_id = ? AND st.warehouse_id IN (" +
        SqlValues::placeholders(warehouseIds.size()) + ") ORDER BY w.id");
    st.bind(1, productId);
    // Parameter 1 is the product, so the warehouse at index 0 binds to parameter 2.
    for (std::size_t i = 0; i < warehouseIds.size(); ++i)
        st.bind(static_cast<int>(i + 2), warehouseIds[i]);
    while (st.step()) {
        total += st.real(2);
        rows.push_back(Json{{"warehouse_id", st.integer(0)},
                            {"warehouse_name", st.text(1)},
                            {"quantity", SqlValues::quantity(st.real(2))}});
    }
    return rows;
}

// `st` must stand on a row selected with kColumns. The nested queries use statements of their own,
// so this row stays current and its last columns can still be read after them.
Json productFromRow(Database& db, const Statement& st, const std::vector<std::int64_t>& warehouseIds) {
    const std::int64_t id = st.integer(0);
    Json p = Json::object();
    p["id"] = id;
    p["product_code"] = st.text(1);
    p["sku"] = st.text(1);
    p["name"] = st.text(2);
    p["spec"] = SqlValues::text(st, 3);
    p["unit"] = st.text(4);
    p["barcode"] = SqlValues::text(st, 5);
    p["box_barcode"] = SqlValues::text(st, 6);
    p["box_unit"] = SqlValues::text(st, 7);
    p["box_inner"] = SqlValues::integer(st, 8);
    p["category_id"] = SqlValues::integer(st, 9);
    p["category_name"] = SqlValues::text(st, 10);
    // One null instead of an object with null members when the product has no category.
    p["category"] = st.isNull(9) ? Json() : Json{{"id", st.integer(9)}, {"name", st.text(10)}};
    p["supplier_id"] = SqlValues::integer(st, 11);
    p["supplier_name"] = SqlValues::text(st, 12);
    p["cost_price"] = st.real(13);
    p["retail_price"] = st.real(14);
    p["alert_quantity"] = SqlValues::quantity(st.real(15));
    p["shelf_life_days"] = SqlValues::integer(st, 16);
    p["status"] = st.integer(17) != 0;
    p["desc_cn"] = SqlValues::text(st, 18);
    double total = 0;
    Json stock = stockOf(db, id, warehouseIds, total);
    p["instock"] = SqlValues::quantity(total);
    p["stock"] = std::move(stock);
    Json variants = variantsOf(db, id);
    // Has to be read before the move on the next line empties `variants`.
    p["has_variants"] = !variants.empty();
    p["variants"] = std::move(variants);
    p["created_at"] = st.text(19);
    p["updated_at"] = st.text(20);
    return p;
}
} // namespace

ProductCatalog::ProductCatalog(Database& db)
    : m_db(db) {}

// The WHERE text and `params` grow together, in the same order, and serve both the count and the
// page. The count query has no joins, so conditions added here may name columns of `p` but not of
// `c` or `s`.
std::pair<Json, std::int64_t> ProductCatalog::list(const ListQuery& query, const Filter& filter) const {
    std::string where = "WHERE (p.store_id IS NULL OR p.store_id = ?) ";
    std::vector<SqlValue> params{filter.storeId};
    if (filter.categoryId) {
        where += "AND p.category_id = ? ";
        params.emplace_back(*filter.categoryId);
    }
    if (!query.search.empty()) {
        where +=
            "AND (p.name LIKE ?1x ESCAPE '\\' OR p.product_code LIKE ?1x ESCAPE '\\' OR p.barcode LIKE ?1x "
            "ESCAPE '\\' OR p.box_barcode LIKE ?1x ESCAPE '\\' OR EXISTS (SELECT 1 FROM product_variants v "
            "WHERE v.product_id = p.id AND (v.barcode LIKE ?1x ESCAPE '\\' OR v.sku_code LIKE ?1x ESCAPE "
            "'\\'))) ";
        // Numbered so the one pattern serves every column.
        const std::string number = "?" + std::to_string(params.size() + 1);
        // "?1x" is a marker replaced by the pattern's real position: ?2 with the store alone, ?3
        // when a category was added before it. The loop ends because the replacement never
        // contains the marker.
        for (std::size_t pos; (pos = where.find("?1x")) != std::string::npos;)
            where.replace(pos, 3, number);
        params.emplace_back(query.likePattern());
    }
    return m_db.run([&](Database& db) {
        auto count = db.prepare("SELECT COUNT(*) FROM products p " + where);
        count.bindAll(params);
        const std::int64_t total = count.step() ? count.integer(0) : 0;

        auto st = db.prepare(std::string("SELECT ") + kColumns + where + "ORDER BY p.id LIMIT ? OFFSET ?");
        auto pageParams = params;
        // A plain ? takes the number after the highest one used so far, so LIMIT and OFFSET follow
        // the search pattern even though that appears several times.
        pageParams.emplace_back(std::int64_t{query.perPage});
        pageParams.emplace_back(query.offset());
        st.bindAll(pageParams);
        Json rows = Json::array();
        while (st.step())
            rows.push_back(productFromRow(db, st, filter.warehouseIds));
        return std::make_pair(std::move(rows), total);
    });
}

// A product of another store gives nullopt just like an id that does not exist.
std::optional<Json> ProductCatalog::find(std::int64_t productId, const Filter& filter) const {
    return m_db.run([&](Database& db) -> std::optional<Json> {
        auto st = db.prepare(std::string("SELECT ") + kColumns +
                             "WHERE p.id = ? AND (p.store_id IS NULL OR p.store_id = ?)");
        st.bindAll({productId, filter.storeId});
        if (!st.step())
            return std::nullopt;
        return productFromRow(db, st, filter.warehouseIds);
    });
}

// Tries four lookups and returns the first hit: product barcode, carton barcode, variant, product
// code. The order decides when one text fits several of them. Barcodes are compared exactly, while
// product and variant codes ignore ASCII case.
std::optional<CodeMatch> ProductCatalog::match(const std::string& code, std::int64_t storeId) const {
    return m_db.run([&](Database& db) -> std::optional<CodeMatch> {
        const char* const scope = " AND (p.store_id IS NULL OR p.store_id = ?) LIMIT 1";
        {
            auto st =
                db.prepare(std::string("SELECT p.id, p.unit FROM products p WHERE p.barcode = ?") + scope);
            st.bindAll({code, storeId});
            if (st.step())
                return CodeMatch{st.integer(0), "product", st.text(1), 1, std::nullopt, std::nullopt};
        }
        {
            auto st = db.prepare(
                std::string("SELECT p.id, p.box_unit, p.box_inner FROM products p WHERE p.box_barcode = ?") +
                scope);
            st.bindAll({code, storeId});
            if (st.step()) {
                // unitRate is how many base units one scan stands for: a carton with box_inner 24
                // gives 24, and one with NULL counts as 1.
                const std::int64_t inner = st.isNull(2) ? 1 : st.integer(2);
                return CodeMatch{
                    st.integer(0), "box",       st.isNull(1) ? "箱" : st.text(1), static_cast<double>(inner),
                    inner,         std::nullopt};
            }
        }
        {
            // The store limit is checked on the owning product, which also supplies the unit name.
            // The rate is 1, as for a single piece.
            auto st =
                db.prepare(std::string("SELECT p.id, p.unit, v.id FROM product_variants v JOIN products p ON "
                                       "p.id = v.product_id WHERE (v.barcode = ?1 OR v.sku_code = ?1 COLLATE "
                                       "NOCASE) AND (p.store_id IS NULL OR p.store_id = ?2) LIMIT 1"));
            st.bindAll({code, storeId});
            if (st.step())
                return CodeMatch{st.integer(0), "variant", st.text(1), 1, std::nullopt, st.integer(2)};
        }
        {
            // Last, so a typed product code cannot hide a barcode with the same text.
            auto st =
                db.prepare(std::string("SELECT p.id, p.unit FROM products p WHERE p.product_code = ? COLLATE "
                                       "NOCASE") +
                           scope);
            st.bindAll({code, storeId});
            if (st.step())
                return CodeMatch{st.integer(0), "code", st.text(1), 1, std::nullopt, std::nullopt};
        }
        return std::nullopt;
    });
}

// Gives JSON null, not an error, for an unknown id.
Json ProductCatalog::variant(std::int64_t variantId) const {
    return m_db.run([&](Database& db) {
        auto st =
            db.prepare("SELECT id, product_id, sku_code, name, barcode, retail_price FROM product_variants "
                       "WHERE id = ?");
        st.bind(1, variantId);
        if (!st.step())
            return Json();
        return Json{{"id", st.integer(0)},    {"product_id", st.integer(1)},
                    {"sku_code", st.text(2)}, {"name", st.text(3)},
                    {"barcode", st.text(4)},  {"retail_price", st.isNull(5) ? Json() : Json(st.real(5))}};
    });
}

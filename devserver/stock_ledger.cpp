/*
 * Builds one page of the stock list together with the total number of matching rows. The list
 * method turns filter and search text into one FROM and WHERE text with a parallel parameter list,
 * runs it as a COUNT and again as the page query, then asks batchesOf for the batches of each row
 * on that page. Placeholders are filled by position, so conditions must be appended in the same
 * order as their values are pushed.
 */
#include "stock_ledger.h"

#include "database.h"
#include "sql_values.h"

#include "list_query.h"
#include <cmath>

namespace {

// Runs once per stock row on the page. Batches with the same expiry date are ordered by id, and
// batches whose quantity has reached 0 are included, since the query does not filter on quantity.
Json batchesOf(Database& db, std::int64_t warehouseId, std::int64_t productId) {
    Json rows = Json::array();
    auto st = db.prepare("SELECT id, batch_no, production_date, expiry_date, quantity FROM batches "
                         "WHERE warehouse_id = ? AND product_id = ? ORDER BY expiry_date, id");
    st.bindAll({warehouseId, productId});
    while (st.step())
        rows.push_back(Json{{"id", st.integer(0)},
                            {"batch_no", st.text(1)},
                            {"production_date", st.text(2)},
                            {"expiry_date", st.text(3)},
                            {"quantity", SqlValues::quantity(st.real(4))}});
    return rows;
}
} // namespace

StockLedger::StockLedger(Database& db)
    : m_db(db) {}

std::pair<Json, std::int64_t> StockLedger::list(const ListQuery& query, const Filter& filter) const {
    // With no warehouse to look in, the answer is an empty page and a total of 0, without a query.
    if (filter.warehouseIds.empty())
        return {Json::array(), 0};
    std::string where =
        "WHERE st.warehouse_id IN (" + SqlValues::placeholders(filter.warehouseIds.size()) + ") ";
    std::vector<SqlValue> params(filter.warehouseIds.begin(), filter.warehouseIds.end());
    if (filter.productId) {
        where += "AND st.product_id = ? ";
        params.emplace_back(*filter.productId);
    }
    if (!query.search.empty()) {
        // The pattern is bound once and used four times through its number. Two warehouses and a
        // product take ?1 to ?3, so the search becomes ?4, and SQLite numbers the plain ? of LIMIT
        // and OFFSET after it as 5 and 6.
        const std::string n = "?" + std::to_string(params.size() + 1);
        where += "AND (p.name LIKE " + n + " ESCAPE '\\' OR p.product_code LIKE " + n +
                 " ESCAPE '\\' OR p.barcode LIKE " + n + " ESCAPE '\\' OR p.box_barcode LIKE " + n +
                 " ESCAPE '\\') ";
        params.emplace_back(query.likePattern());
    }
    // The LEFT JOIN keeps products without a category; their category name comes out as NULL.
    const std::string from = "FROM stock st JOIN products p ON p.id = st.product_id "
                             "JOIN warehouses w ON w.id = st.warehouse_id LEFT JOIN categories c ON c.id = "
                             "p.category_id ";
    return m_db.run([&](Database& db) {
        // Shares the joins and conditions of the page query, so the total counts all matches and
        // not just this page.
        auto count = db.prepare("SELECT COUNT(*) " + from + where);
        count.bindAll(params);
        const std::int64_t total = count.step() ? count.integer(0) : 0;

        auto st =
            db.prepare("SELECT st.id, w.id, w.code, w.name, p.id, p.name, p.product_code, p.barcode, p.spec, "
                       "p.unit, st.quantity, st.locked_quantity, p.cost_price, p.retail_price, "
                       "p.alert_quantity, p.box_barcode, p.box_inner, c.name, st.updated_at " +
                       from + where + "ORDER BY w.id, p.id LIMIT ? OFFSET ?");
        // Paging values go last because LIMIT and OFFSET end the statement.
        auto pageParams = params;
        pageParams.emplace_back(std::int64_t{query.perPage});
        pageParams.emplace_back(query.offset());
        st.bindAll(pageParams);
        Json rows = Json::array();
        while (st.step()) {
            const double qty = st.real(10);
            const double locked = st.real(11);
            Json row = Json::object();
            row["id"] = st.integer(0);
            row["warehouse_id"] = st.integer(1);
            row["warehouse_name"] = st.text(3);
            row["warehouse"] = Json{{"id", st.integer(1)}, {"code", st.text(2)}, {"name", st.text(3)}};
            row["product_id"] = st.integer(4);
            row["product_name"] = st.text(5);
            row["product_sku"] = st.text(6);
            row["product_barcode"] = SqlValues::text(st, 7);
            row["spec"] = SqlValues::text(st, 8);
            row["unit"] = st.text(9);
            row["quantity"] = SqlValues::quantity(qty);
            row["locked_quantity"] = SqlValues::quantity(locked);
            row["available_quantity"] = SqlValues::quantity(qty - locked);
            row["cost_price"] = st.real(12);
            // Rounded to two decimals: 1.5 units at 2.25 give 3.375, then 337.5, which rounds to
            // 338 and becomes 3.38.
            row["stock_amount"] = std::round(qty * st.real(12) * 100.0) / 100.0;
            Json product = Json::object();
            product["id"] = st.integer(4);
            product["name"] = st.text(5);
            product["product_code"] = st.text(6);
            product["barcode"] = SqlValues::text(st, 7);
            product["box_barcode"] = SqlValues::text(st, 15);
            product["box_inner"] = st.isNull(16) ? Json() : Json(st.integer(16));
            product["spec"] = SqlValues::text(st, 8);
            product["unit"] = st.text(9);
            product["category_name"] = SqlValues::text(st, 17);
            product["retail_price"] = st.real(13);
            product["alert_quantity"] = SqlValues::quantity(st.real(14));
            row["product"] = std::move(product);
            row["batches"] = batchesOf(db, st.integer(1), st.integer(4));
            row["updated_at"] = st.text(18);
            rows.push_back(std::move(row));
        }
        return std::make_pair(std::move(rows), total);
    });
}

/*
 * Answers three read-only stock questions, each limited to the warehouses given to the
 * constructor. Every method does its reading inside one m_db.run call and returns JSON; search and
 * expiring wrap their rows in "items", while detail returns a single object. The SQL is assembled
 * from text with a variable number of placeholders, so the parameter lists follow the order of the
 * placeholders. An empty warehouse list gives empty results, though detail still describes the
 * product.
 */
#include "stock_query.h"

#include "api_error.h"
#include "database.h"
#include "product_brief.h"
#include "sql_values.h"

namespace {
constexpr int kSearchLimit = 50;
constexpr int kExpiringLimit = 200;

// Gives "(?, ?, ...)" with one placeholder per warehouse, so the same number of ids must be bound
// at that position.
std::string inList(std::size_t n) {
    return "(" + SqlValues::placeholders(n) + ")";
}

// Makes a "contains" pattern in which the user's own wildcards match literally: 50%_a becomes
// %50\%\_a%. The backslash works only because the queries using the pattern say ESCAPE '\'.
std::string likePattern(const std::string& text) {
    std::string pattern = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

// Whole days from today (local) to the batch's expiry; negative when expired.
const char* const kDaysToExpiry =
    "CAST(julianday(b.expiry_date) - julianday(date('now', 'localtime')) AS INTEGER)";

// Reads columns 0 to 7 by position, so detail and expiring must both select the same eight columns
// first and in this order. Extra columns may only follow them.
Json batchFromRow(const Statement& st) {
    Json b = Json::object();
    b["id"] = st.integer(0);
    b["batch_no"] = st.text(1);
    b["warehouse_id"] = st.integer(2);
    b["warehouse_name"] = st.text(3);
    b["production_date"] = st.text(4);
    b["expiry_date"] = st.text(5);
    b["days_to_expiry"] = st.integer(6);
    // A batch that expires today has 0 days left and is not yet expired; one from yesterday has -1
    // and is.
    b["expired"] = st.integer(6) < 0;
    b["quantity"] = SqlValues::quantity(st.real(7));
    return b;
}
} // namespace

StockQuery::StockQuery(Database& db, std::vector<std::int64_t> warehouses)
    : m_db(db)
    , m_warehouses(std::move(warehouses)) {}

Json StockQuery::search(const std::string& keyword, bool belowSafety) const {
    // The limit counts bytes, not characters: at three bytes for a Chinese character in UTF-8, 66
    // of them fit.
    if (keyword.size() > 200)
        throw ApiError::validation("keyword", "搜索关键字过长");
    return m_db.run([&](Database& db) {
        Json rows = Json::array();
        if (m_warehouses.empty())
            return Json{{"items", std::move(rows)}};
        std::vector<SqlValue> params(m_warehouses.begin(), m_warehouses.end());
        // The condition that is always true lets the keyword part start with AND whether or not it
        // is present.
        std::string where = "WHERE 1 = 1 ";
        if (!keyword.empty()) {
            // The warehouse ids come first in the statement, inside the subquery, so with three
            // warehouses the keyword is ?4. An empty keyword adds no condition and lists products
            // from the lowest id.
            const std::string n = "?" + std::to_string(params.size() + 1);
            where += "AND (p.name LIKE " + n + " ESCAPE '\\' OR p.product_code LIKE " + n +
                     " ESCAPE '\\' OR p.barcode LIKE " + n + " ESCAPE '\\' OR p.box_barcode LIKE " + n +
                     " ESCAPE '\\') ";
            params.emplace_back(likePattern(keyword));
        }
        // COALESCE turns the missing sum of a product without stock rows into 0, so such products
        // are still found. The outer SELECT exists so that the computed total can be used in a
        // WHERE clause.
        std::string sql =
            "SELECT * FROM (SELECT p.id, p.name, p.spec, p.unit, p.barcode, p.product_code, "
            "p.alert_quantity, COALESCE((SELECT SUM(s.quantity) FROM stock s WHERE s.product_id = p.id "
            "AND s.warehouse_id IN " +
            inList(m_warehouses.size()) + "), 0) AS total FROM products p " + where + ") ";
        // Filtering comes before the LIMIT, so the 50 rows are all short of stock rather than a
        // remnant of the first 50 products. The comparison is strict: a total of 5 with an alert
        // quantity of 5 is not below.
        if (belowSafety)
            sql += "WHERE total < alert_quantity ";
        sql += "ORDER BY id LIMIT " + std::to_string(kSearchLimit);
        auto st = db.prepare(sql);
        st.bindAll(params);
        while (st.step()) {
            Json row = Json::object();
            row["id"] = st.integer(0);
            row["name"] = st.text(1);
            row["spec"] = SqlValues::text(st, 2);
            row["unit"] = st.text(3);
            row["barcode"] = SqlValues::text(st, 4);
            row["product_code"] = st.text(5);
            row["total_stock"] = SqlValues::quantity(st.real(7));
            row["safety_qty"] = SqlValues::quantity(st.real(6));
            row["below_safety"] = st.real(7) < st.real(6);
            rows.push_back(std::move(row));
        }
        return Json{{"items", std::move(rows)}};
    });
}

Json StockQuery::detail(std::int64_t productId) const {
    return m_db.run([&](Database& db) {
        // Looked up first, so an unknown product gives a not-found error instead of an empty stock
        // report.
        const auto product = ProductBrief::find(db, productId);
        if (!product)
            throw ApiError::notFound("商品不存在或已被删除");
        Json data = Json::object();
        data["id"] = product->id;
        data["name"] = product->name;
        data["unit"] = product->unit;
        data["product"] = product->json;
        // Both statements below take the product id first and then the warehouse ids, which lets
        // them share this list.
        std::vector<SqlValue> params{productId};
        params.insert(params.end(), m_warehouses.begin(), m_warehouses.end());
        Json byWarehouse = Json::array();
        double total = 0;
        if (!m_warehouses.empty()) {
            auto st = db.prepare(
                "SELECT w.id, w.name, s.quantity, s.locked_quantity FROM stock s JOIN warehouses w "
                "ON w.id = s.warehouse_id WHERE s.product_id = ? AND s.warehouse_id IN " +
                inList(m_warehouses.size()) + " ORDER BY w.id");
            st.bindAll(params);
            while (st.step()) {
                // Sums the quantity on hand, so total_stock includes locked goods.
                total += st.real(2);
                byWarehouse.push_back(Json{{"warehouse_id", st.integer(0)},
                                           {"warehouse_name", st.text(1)},
                                           {"on_hand", SqlValues::quantity(st.real(2))},
                                           {"locked", SqlValues::quantity(st.real(3))},
                                           {"available", SqlValues::quantity(st.real(2) - st.real(3))}});
            }
        }
        Json batches = Json::array();
        if (!m_warehouses.empty()) {
            // Used-up batches are left out, and the rest come earliest expiry first.
            auto st =
                db.prepare(std::string("SELECT b.id, b.batch_no, w.id, w.name, b.production_date, "
                                       "b.expiry_date, ") +
                           kDaysToExpiry +
                           ", b.quantity FROM batches b JOIN warehouses w ON w.id = b.warehouse_id WHERE "
                           "b.product_id = ? AND b.quantity > 0 AND b.warehouse_id IN " +
                           inList(m_warehouses.size()) + " ORDER BY b.expiry_date, b.id");
            st.bindAll(params);
            while (st.step())
                batches.push_back(batchFromRow(st));
        }
        data["total_stock"] = SqlValues::quantity(total);
        data["by_warehouse"] = std::move(byWarehouse);
        data["batches"] = std::move(batches);
        return data;
    });
}

Json StockQuery::expiring(int days) const {
    return m_db.run([&](Database& db) {
        Json rows = Json::array();
        if (m_warehouses.empty())
            return Json{{"items", std::move(rows)}};
        std::vector<SqlValue> params(m_warehouses.begin(), m_warehouses.end());
        // The day limit is pushed after the warehouse ids because its placeholder follows the IN
        // list.
        params.emplace_back(std::int64_t{days});
        // There is no lower bound on the days, so a limit of 30 also returns batches that expired
        // long ago, and these come first. When more than 200 match, the ones expiring latest are
        // cut off.
        auto st = db.prepare(
            std::string("SELECT b.id, b.batch_no, w.id, w.name, b.production_date, b.expiry_date, ") +
            kDaysToExpiry +
            ", b.quantity, p.id, p.name, p.unit, p.spec FROM batches b JOIN warehouses w ON w.id = "
            "b.warehouse_id JOIN products p ON p.id = b.product_id WHERE b.quantity > 0 AND "
            "b.warehouse_id IN " +
            inList(m_warehouses.size()) + " AND " + kDaysToExpiry +
            " <= ? ORDER BY b.expiry_date, b.id LIMIT " + std::to_string(kExpiringLimit));
        st.bindAll(params);
        while (st.step()) {
            Json row = batchFromRow(st);
            row["product_id"] = st.integer(8);
            row["name"] = st.text(9);
            row["unit"] = st.text(10);
            row["spec"] = SqlValues::text(st, 11);
            rows.push_back(std::move(row));
        }
        return Json{{"items", std::move(rows)}};
    });
}

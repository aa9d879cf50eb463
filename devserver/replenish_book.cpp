/*
 * Records requests to refill a warehouse and works out how much to suggest. suggest and create
 * share figuresOf and suggestion, so the number shown while scanning and the one stored with the
 * request follow the same rule. create stores those figures on each line, and detail reads them
 * back instead of computing them anew. Access is limited to the visible warehouses, through the
 * scope held by the object.
 */
#include "replenish_book.h"

#include "api_error.h"
#include "body_reader.h"
#include "database.h"
#include "product_brief.h"
#include "service_clock.h"
#include "sql_values.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr const char* kNotFound = "补货申请不存在或已被删除";

// Ends with the FROM and JOIN part, so a caller adds only its WHERE. The column order is the
// contract with requestFromRow, which reads by index; the COALESCE calls give 0 for a request
// without lines.
const char* const kRequestColumns =
    "r.id, r.request_no, r.status, r.warehouse_id, w.name, r.created_at, "
    "(SELECT COUNT(*) FROM replenish_items i WHERE i.replenish_id = r.id), "
    "(SELECT COALESCE(SUM(i.request_qty), 0) FROM replenish_items i WHERE i.replenish_id = r.id), "
    "(SELECT COALESCE(SUM(i.request_qty * i.cost_price), 0) FROM replenish_items i "
    "WHERE i.replenish_id = r.id) "
    "FROM replenishes r JOIN warehouses w ON w.id = r.warehouse_id ";

Json requestFromRow(const Statement& st) {
    Json r = Json::object();
    r["id"] = st.integer(0);
    r["request_no"] = st.text(1);
    r["status"] = st.text(2);
    r["warehouse_id"] = st.integer(3);
    r["warehouse_name"] = st.text(4);
    r["created_at"] = st.text(5);
    r["items_count"] = st.integer(6);
    r["total_qty"] = SqlValues::quantity(st.real(7));
    // Rounded after the sum, not per line: 3 at 1.115 plus 1 at 2.5 is 5.845 before rounding to
    // cents.
    r["total_amount"] = std::round(st.real(8) * 100.0) / 100.0;
    return r;
}

// Both start at 0, which is what remains when figuresOf finds no row.
struct Figures {
    double stock = 0;
    double safety = 0;
};

// A product never stocked in this warehouse has no stock row and counts as 0. The safety level
// comes from the product itself, so it is the same for each warehouse.
Figures figuresOf(Database& db, std::int64_t warehouseId, std::int64_t productId) {
    Figures f;
    auto stock = db.prepare("SELECT quantity FROM stock WHERE warehouse_id = ? AND product_id = ?");
    stock.bindAll({warehouseId, productId});
    if (stock.step())
        f.stock = stock.real(0);
    auto safety = db.prepare("SELECT alert_quantity FROM products WHERE id = ?");
    safety.bind(1, productId);
    if (safety.step())
        f.safety = safety.real(0);
    return f;
}

// Asks for both ids at once, so a variant that exists but belongs to another product is refused as
// well.
bool variantOf(Database& db, std::int64_t variantId, std::int64_t productId) {
    auto st = db.prepare("SELECT 1 FROM product_variants WHERE id = ? AND product_id = ?");
    st.bindAll({variantId, productId});
    return st.step();
}
} // namespace

ReplenishBook::ReplenishBook(Database& db, std::vector<std::int64_t> visibleWarehouses)
    : m_db(db)
    , m_scope(std::move(visibleWarehouses)) {}

// Fills up to twice the safety level once stock has fallen below it. With safety 10, stock 4 gives
// 20 - 4 = 16 and stock 10 gives 0. Negative stock counts as 0, so -3 gives 20 and not 23. A
// product without a safety level gets no suggestion.
double ReplenishBook::suggestion(double stock, double safety) {
    if (safety <= 0 || stock >= safety)
        return 0;
    return 2 * safety - std::max(0.0, stock);
}

// Gives the newest 100 at most, without paging. An empty warehouse list skips the query and yields
// an empty answer.
Json ReplenishBook::list(std::optional<std::int64_t> warehouseId) const {
    const std::vector<std::int64_t> warehouses = m_scope.narrowedTo(warehouseId);
    return m_db.run([&](Database& db) {
        Json rows = Json::array();
        if (!warehouses.empty()) {
            auto st =
                db.prepare(std::string("SELECT ") + kRequestColumns + "WHERE r.warehouse_id IN (" +
                           SqlValues::placeholders(warehouses.size()) + ") ORDER BY r.id DESC LIMIT 100");
            st.bindAll(std::vector<SqlValue>(warehouses.begin(), warehouses.end()));
            while (st.step())
                rows.push_back(requestFromRow(st));
        }
        // Taken before rows is moved from. It counts the rows returned, so it does not go beyond
        // the limit of 100.
        const std::size_t total = rows.size();
        return Json{{"items", std::move(rows)}, {"total", total}};
    });
}

// Missing or foreign ids are reported together first; the product and variant are looked up only
// after that. Nothing is written.
Json ReplenishBook::suggest(std::optional<std::int64_t> productId, std::optional<std::int64_t> variantId,
                            std::optional<std::int64_t> warehouseId) const {
    ValidationErrors errors;
    if (!productId)
        errors.add("product_id", "请指定商品");
    if (!warehouseId)
        errors.add("warehouse_id", "请先选择仓库");
    else if (!m_scope.contains(*warehouseId))
        errors.add("warehouse_id", "仓库不存在或不属于当前门店");
    errors.throwIfAny();
    return m_db.run([&](Database& db) {
        if (!ProductBrief::find(db, *productId))
            throw ApiError::notFound("商品不存在或已被删除");
        if (variantId && !variantOf(db, *variantId, *productId))
            throw ApiError::validation("variant_id", "该规格不属于此商品");
        // The figures are those of the product as a whole; the variant is checked and echoed in
        // the answer but does not enter the calculation.
        const Figures f = figuresOf(db, *warehouseId, *productId);
        Json answer = Json::object();
        answer["product_id"] = *productId;
        if (variantId)
            answer["variant_id"] = *variantId;
        answer["warehouse_id"] = *warehouseId;
        answer["stock_qty"] = SqlValues::quantity(f.stock);
        answer["safety_qty"] = SqlValues::quantity(f.safety);
        answer["suggest_qty"] = SqlValues::quantity(suggestion(f.stock, f.safety));
        return answer;
    });
}

Json ReplenishBook::detail(std::int64_t id) const {
    return m_db.run([&](Database& db) {
        // Guarantees the row that the untested head.step() below relies on, and refuses requests
        // of warehouses outside the scope.
        m_scope.requireRow(db, "replenishes", id, kNotFound);
        auto head = db.prepare(std::string("SELECT ") + kRequestColumns + "WHERE r.id = ?");
        head.bind(1, id);
        head.step();
        Json request = requestFromRow(head);
        auto st = db.prepare("SELECT id, product_id, request_qty, cost_price, stock_qty, safety_qty, "
                             "suggest_qty FROM replenish_items WHERE replenish_id = ? ORDER BY id");
        st.bind(1, id);
        Json items = Json::array();
        while (st.step()) {
            const auto product = ProductBrief::find(db, st.integer(1));
            Json line = Json::object();
            line["id"] = st.integer(0);
            line["product_id"] = st.integer(1);
            line["product"] = product ? product->json : Json();
            line["request_qty"] = SqlValues::quantity(st.real(2));
            line["cost_price"] = st.real(3);
            line["stock_qty"] = SqlValues::quantity(st.real(4));
            line["safety_qty"] = SqlValues::quantity(st.real(5));
            line["suggest_qty"] = SqlValues::quantity(st.real(6));
            items.push_back(std::move(line));
        }
        request["items"] = std::move(items);
        return request;
    });
}

// Body errors stop the call before the database is used. The lines are then checked in full inside
// the transaction, and the request is inserted only when none has an error.
Json ReplenishBook::create(const Json& body) const {
    ValidationErrors errors;
    const auto warehouseId = BodyReader::id(BodyReader::field(body, "warehouse_id"));
    if (!warehouseId)
        errors.add("warehouse_id", "请先选择仓库");
    else if (!m_scope.contains(*warehouseId))
        errors.add("warehouse_id", "仓库不存在或不属于当前门店");
    const Json& items = BodyReader::field(body, "items");
    if (!items.is_array() || items.empty())
        errors.add("items", "请先扫码添加需要补货的商品");
    errors.throwIfAny();

    return m_db.run([&](Database& db) {
        std::int64_t id = 0;
        db.transaction([&](Database& tx) {
            struct Line {
                std::int64_t productId;
                double quantity;
                double costPrice;
            };
            std::vector<Line> lines;
            for (std::size_t i = 0; i < items.size(); ++i) {
                const auto productId = BodyReader::id(BodyReader::field(items[i], "product_id"));
                // An unreadable id and an unknown product both end up as an empty product and get
                // the same message.
                const auto product = productId ? ProductBrief::find(tx, *productId) : std::nullopt;
                const auto quantity = BodyReader::number(BodyReader::field(items[i], "request_qty"));
                // The raw field is kept so that an absent cost, which is allowed, can be told from
                // one that is not a number.
                const Json& costField = BodyReader::field(items[i], "cost_price");
                const auto cost = BodyReader::number(costField);
                if (!product)
                    errors.add(BodyReader::itemField("items", i, "product_id"), "商品不存在");
                if (!quantity || *quantity <= 0)
                    errors.add(BodyReader::itemField("items", i, "request_qty"), "申请数量必须大于 0");
                if (!costField.is_null() && (!cost || *cost < 0))
                    errors.add(BodyReader::itemField("items", i, "cost_price"),
                               "成本价必须是不小于 0 的数字");
                // An absent cost falls back to the product's cost price, while an explicit 0 stays
                // 0. A line with an unusable cost can get in here too, but its error makes
                // throwIfAny discard the whole list.
                if (product && quantity && *quantity > 0)
                    lines.push_back({*productId, *quantity, cost.value_or(product->costPrice)});
            }
            errors.throwIfAny();
            tx.execute(
                "INSERT INTO replenishes (request_no, warehouse_id, status, created_at) "
                "VALUES (?, ?, 'submitted', ?)",
                {ServiceClock::nextNumber(tx, "replenishes", "BH"), *warehouseId, ServiceClock::localTime()});
            // Read before the line inserts change the last id; each line needs it as its parent.
            id = tx.lastInsertId();
            // The figures the request was made from, for the reviewer.
            for (const Line& line : lines) {
                // A snapshot: later stock movements do not alter what the request shows. A product
                // sent twice gives two lines with the same figures, since nothing here changes
                // stock.
                const Figures f = figuresOf(tx, *warehouseId, line.productId);
                tx.execute("INSERT INTO replenish_items (replenish_id, product_id, request_qty, cost_price, "
                           "stock_qty, safety_qty, suggest_qty) VALUES (?, ?, ?, ?, ?, ?, ?)",
                           {id, line.productId, line.quantity, line.costPrice, f.stock, f.safety,
                            suggestion(f.stock, f.safety)});
            }
        });
        return detail(id);
    });
}

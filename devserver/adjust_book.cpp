/*
 * Keeps stock adjustment documents and applies them to stock. Creation validates the body, writes
 * a draft header with its lines in one transaction and reads the result back; confirmation sums
 * the lines per product, moves the stock and marks the header confirmed in another. Both answer
 * through detail, which shares its column list and row mapping with list. Visibility comes from
 * m_scope: list filters by it, create tests the chosen warehouse against it, and detail and
 * confirm test the stored row before reading it.
 */
#include "adjust_book.h"

#include "api_error.h"
#include "body_reader.h"
#include "database.h"
#include "product_brief.h"
#include "service_clock.h"
#include "sql_values.h"
#include "stock_movement.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {
struct AdjustType {
    const char* code;
    const char* name;
    const char* prefix;
};
// The codes are what adjusts.adjust_type stores, so changing one here leaves existing rows without
// a display name. The table does not hold the direction: a new outbound type must also go into
// isOutbound, or confirming it would add stock instead of taking it.
const std::vector<AdjustType> kTypes{
    {"damage", "报损", "BS"},     {"other_out", "其他出库", "QC"}, {"gift", "赠品入库", "ZP"},
    {"sample", "样品入库", "YP"}, {"other_in", "其他入库", "QR"},
};

// The pointer goes into the constant table, so it stays valid while requests run. An unknown code
// gives null, which callers have to test.
const AdjustType* typeOf(const std::string& code) {
    for (const AdjustType& t : kTypes)
        if (code == t.code)
            return &t;
    return nullptr;
}

// adjustFromRow reads these columns by position, so a change in their order must be made in both
// places. The totals are subqueries rather than a join, which would repeat the header once per
// line. COALESCE turns the sums of a document without lines into 0. The text runs through FROM and
// ends in a space, so callers append their WHERE directly.
const char* const kAdjustColumns =
    "a.id, a.adjust_no, a.adjust_type, a.reason, a.status, a.warehouse_id, w.name, a.created_at, "
    "a.confirmed_at, (SELECT COUNT(*) FROM adjust_items i WHERE i.adjust_id = a.id), "
    "(SELECT COALESCE(SUM(i.quantity), 0) FROM adjust_items i WHERE i.adjust_id = a.id), "
    "(SELECT COALESCE(SUM(i.quantity * i.cost_price), 0) FROM adjust_items i WHERE i.adjust_id = a.id) "
    "FROM adjusts a JOIN warehouses w ON w.id = a.warehouse_id ";

Json adjustFromRow(const Statement& st) {
    const AdjustType* type = typeOf(st.text(2));
    Json a = Json::object();
    a["id"] = st.integer(0);
    a["adjust_no"] = st.text(1);
    a["adjust_type"] = st.text(2);
    // A stored code that is no longer in the table gives an empty name instead of failing the
    // whole answer.
    a["adjust_type_name"] = type ? type->name : "";
    a["direction"] = AdjustBook::isOutbound(st.text(2)) ? "out" : "in";
    a["reason"] = SqlValues::text(st, 3);
    a["status"] = st.text(4);
    a["warehouse_id"] = st.integer(5);
    a["warehouse_name"] = st.text(6);
    a["created_at"] = st.text(7);
    a["confirmed_at"] = SqlValues::text(st, 8);
    a["item_count"] = st.integer(9);
    a["total_qty"] = SqlValues::quantity(st.real(10));
    // Rounds the finished sum to two decimals, not the single lines: 12.3456 becomes 1234.56, then
    // 1235, then 12.35.
    a["total_amount"] = std::round(st.real(11) * 100.0) / 100.0;
    return a;
}
} // namespace

AdjustBook::AdjustBook(Database& db, std::vector<std::int64_t> visibleWarehouses)
    : m_db(db)
    , m_scope(std::move(visibleWarehouses)) {}

// An unknown code counts as inbound here, so create checks the code with typeOf before it stores a
// document.
bool AdjustBook::isOutbound(const std::string& type) {
    return type == "damage" || type == "other_out";
}

// detail and confirm read the row straight afterwards without testing step(), so they depend on
// this check to refuse an absent id. They pass the handle they are working with, which keeps the
// check and the read in the same run or transaction.
void AdjustBook::requireVisible(Database& db, std::int64_t id) const {
    m_scope.requireRow(db, "adjusts", id, "调整单不存在或已被删除");
}

Json AdjustBook::list(std::optional<std::int64_t> warehouseId) const {
    const std::vector<std::int64_t> warehouses = m_scope.narrowedTo(warehouseId);
    return m_db.run([&](Database& db) {
        Json rows = Json::array();
        // With no warehouse left after narrowing, the IN list would have no entries, so the query
        // is skipped and the answer is an empty list.
        if (!warehouses.empty()) {
            auto st =
                db.prepare(std::string("SELECT ") + kAdjustColumns + "WHERE a.warehouse_id IN (" +
                           SqlValues::placeholders(warehouses.size()) + ") ORDER BY a.id DESC LIMIT 100");
            st.bindAll(std::vector<SqlValue>(warehouses.begin(), warehouses.end()));
            while (st.step())
                rows.push_back(adjustFromRow(st));
        }
        // Taken before the rows are moved into the answer. It counts the rows returned, so the
        // LIMIT caps it at 100.
        const std::size_t total = rows.size();
        return Json{{"items", std::move(rows)}, {"total", total}};
    });
}

Json AdjustBook::detail(std::int64_t id) const {
    return m_db.run([&](Database& db) {
        requireVisible(db, id);
        auto head = db.prepare(std::string("SELECT ") + kAdjustColumns + "WHERE a.id = ?");
        head.bind(1, id);
        head.step();
        Json adjust = adjustFromRow(head);
        auto st =
            db.prepare("SELECT id, product_id, quantity, cost_price FROM adjust_items WHERE adjust_id = ? "
                       "ORDER BY id");
        st.bind(1, id);
        Json items = Json::array();
        while (st.step()) {
            const auto product = ProductBrief::find(db, st.integer(1));
            Json line = Json::object();
            line["id"] = st.integer(0);
            line["product_id"] = st.integer(1);
            // A line whose product can't be found stays in the document with a null product, so
            // the quantities still add up to the header's total.
            line["product"] = product ? product->json : Json();
            line["quantity"] = SqlValues::quantity(st.real(2));
            line["cost_price"] = st.real(3);
            items.push_back(std::move(line));
        }
        adjust["items"] = std::move(items);
        return adjust;
    });
}

Json AdjustBook::create(const Json& body, const std::optional<CreationKey>& key) const {
    // A repeat is answered before the body is judged again: the document
    // exists, whatever has changed since (stock, products, warehouses).
    const CreationKeys keys("adjust_keys", "adjust_id");
    if (const auto earlier = keys.earlier(m_db, key))
        return detail(*earlier);
    ValidationErrors errors;
    const auto warehouseId = BodyReader::id(BodyReader::field(body, "warehouse_id"));
    if (!warehouseId)
        errors.add("warehouse_id", "请先选择仓库");
    else if (!m_scope.contains(*warehouseId))
        errors.add("warehouse_id", "仓库不存在或不属于当前门店");
    const std::string typeCode = BodyReader::text(BodyReader::field(body, "adjust_type"));
    const AdjustType* type = typeOf(typeCode);
    if (!type)
        errors.add("adjust_type", "调整类型无效");
    const std::string reason = BodyReader::text(BodyReader::field(body, "reason"));
    // Only outbound types need a reason. The test on type also protects type->name, as an unknown
    // code has already been reported above.
    if (type && isOutbound(typeCode) && reason.empty())
        errors.add("reason", std::string("请填写") + type->name + "原因");
    if (reason.size() > 500)
        errors.add("reason", "原因过长");
    const Json& items = BodyReader::field(body, "items");
    if (!items.is_array() || items.empty())
        errors.add("items", "请先扫码添加货品");
    // Ends the checks that need no product lookup. The code below dereferences warehouseId and
    // type and loops over items, which is sound only because this call throws on a bad one. The
    // collector is empty from here on and is used again for the lines.
    errors.throwIfAny();

    // createOnce looks the key up again inside its transaction, so a request with the same key
    // that finished after the check above gives its document here and the lambda is not run.
    const std::int64_t id = keys.createOnce(m_db, key, [&](Database& tx) {
        struct Line {
            std::int64_t productId;
            double quantity;
            double costPrice;
        };
        std::vector<Line> lines;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto productId = BodyReader::id(BodyReader::field(items[i], "product_id"));
            const auto product = productId ? ProductBrief::find(tx, *productId) : std::nullopt;
            const auto quantity = BodyReader::number(BodyReader::field(items[i], "quantity"));
            const Json& costField = BodyReader::field(items[i], "cost_price");
            const auto cost = BodyReader::number(costField);
            if (!product)
                errors.add(BodyReader::itemField("items", i, "product_id"), "商品不存在");
            if (!quantity || *quantity <= 0)
                errors.add(BodyReader::itemField("items", i, "quantity"), "数量必须大于 0");
            // A missing or null cost is accepted and replaced by the product's cost price below.
            // One that is sent must be readable and not negative; 0 is allowed.
            if (!costField.is_null() && (!cost || *cost < 0))
                errors.add(BodyReader::itemField("items", i, "cost_price"), "成本价必须是不小于 0 的数字");
            // The cost is copied into the line, so a later change of the product's price leaves
            // this document's amount as it was. A line with a bad cost can also land here, but
            // throwIfAny stops before the first insert.
            if (product && quantity && *quantity > 0)
                lines.push_back({*productId, *quantity, cost.value_or(product->costPrice)});
        }
        errors.throwIfAny();
        tx.execute("INSERT INTO adjusts (adjust_no, warehouse_id, adjust_type, reason, status, created_at) "
                   "VALUES (?, ?, ?, ?, 'draft', ?)",
                   {ServiceClock::nextNumber(tx, "adjusts", type->prefix), *warehouseId, typeCode,
                    reason.empty() ? SqlValue(nullptr) : SqlValue(reason), ServiceClock::localTime()});
        // Read before the lines are inserted, since those inserts would replace the last id.
        const std::int64_t adjustId = tx.lastInsertId();
        for (const Line& line : lines)
            tx.execute("INSERT INTO adjust_items (adjust_id, product_id, quantity, cost_price) VALUES "
                       "(?, ?, ?, ?)",
                       {adjustId, line.productId, line.quantity, line.costPrice});
        return adjustId;
    });
    return detail(id);
}

Json AdjustBook::confirm(std::int64_t id) const {
    m_db.run([&](Database& db) {
        db.transaction([&](Database& tx) {
            requireVisible(tx, id);
            auto head = tx.prepare("SELECT status, adjust_type, warehouse_id FROM adjusts WHERE id = ?");
            head.bind(1, id);
            head.step();
            // Tested inside the transaction that also sets the status, so a second confirmation
            // gets a 409 before stock moves again.
            if (head.text(0) != "draft")
                throw ApiError::conflict("该单据已确认，请勿重复提交");
            const bool outbound = isOutbound(head.text(1));
            const std::int64_t warehouseId = head.integer(2);
            // Lines of the same product are added up before the stock check. With 5 in stock,
            // lines of 3 and 4 would each pass alone, but their sum of 7 is refused.
            std::map<std::int64_t, double> perProduct;
            auto st =
                tx.prepare("SELECT product_id, quantity FROM adjust_items WHERE adjust_id = ? ORDER BY id");
            st.bind(1, id);
            // Holds the products by first appearance, because the map iterates by id. Messages and
            // stock movements then follow the document.
            std::vector<std::int64_t> order;
            while (st.step()) {
                if (!perProduct.count(st.integer(0)))
                    order.push_back(st.integer(0));
                perProduct[st.integer(0)] += st.real(1);
            }
            // The check covers the whole document before anything is issued, so the answer can
            // name each product that falls short.
            if (outbound) {
                ValidationErrors errors;
                for (const std::int64_t productId : order)
                    if (StockMovement::available(tx, warehouseId, productId) < perProduct[productId]) {
                        const auto product = ProductBrief::find(tx, productId);
                        errors.add("items", (product ? product->name : std::string("商品")) + " 库存不足");
                    }
                errors.throwIfAny();
            }
            for (const std::int64_t productId : order) {
                if (outbound)
                    StockMovement::issue(tx, warehouseId, productId, perProduct[productId]);
                else
                    StockMovement::receive(tx, warehouseId, productId, perProduct[productId]);
            }
            tx.execute("UPDATE adjusts SET status = 'confirmed', confirmed_at = ? WHERE id = ?",
                       {ServiceClock::localTime(), id});
        });
    });
    return detail(id);
}

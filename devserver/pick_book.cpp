/*
 * Serves pick orders from listing through scanning and counting to completion, within the caller's
 * warehouses. An order moves from pending to picking when quantities are saved, and to completed
 * when the picked goods are issued from stock; a completed order accepts no further change. Both
 * writing methods check visibility and status inside the transaction that makes the change, then
 * answer with the full detail read afterwards. Scanning changes nothing: it tells the client which
 * line a barcode belongs to and how much is still missing.
 */
#include "pick_book.h"

#include "api_error.h"
#include "body_reader.h"
#include "database.h"
#include "product_brief.h"
#include "product_catalog.h"
#include "service_clock.h"
#include "sql_values.h"
#include "stock_movement.h"

#include <algorithm>

namespace {
// pickFromRow reads these columns by position, so a new one belongs at the end or needs the
// indexes shifted. Counts and sums are subqueries, which keeps one row per order, and COALESCE
// turns the sum of an order without lines into 0.
const char* const kPickColumns =
    "p.id, p.pick_no, p.status, p.source_no, p.customer_name, p.warehouse_id, w.name, p.created_at, "
    "p.completed_at, (SELECT COUNT(*) FROM pick_items i WHERE i.pick_id = p.id), "
    "(SELECT COALESCE(SUM(i.required_qty), 0) FROM pick_items i WHERE i.pick_id = p.id), "
    "(SELECT COALESCE(SUM(i.picked_qty), 0) FROM pick_items i WHERE i.pick_id = p.id) "
    "FROM picks p JOIN warehouses w ON w.id = p.warehouse_id ";

Json pickFromRow(const Statement& st) {
    Json p = Json::object();
    p["id"] = st.integer(0);
    p["pick_no"] = st.text(1);
    p["status"] = st.text(2);
    p["source_no"] = SqlValues::text(st, 3);
    p["customer_name"] = SqlValues::text(st, 4);
    p["warehouse_id"] = st.integer(5);
    p["warehouse_name"] = st.text(6);
    p["created_at"] = st.text(7);
    p["completed_at"] = SqlValues::text(st, 8);
    p["item_count"] = st.integer(9);
    p["total_qty"] = SqlValues::quantity(st.real(10));
    p["picked_qty"] = SqlValues::quantity(st.real(11));
    return p;
}

// An order that does not exist gives an empty string, which workable() refuses.
std::string statusOf(Database& db, std::int64_t id) {
    auto st = db.prepare("SELECT status FROM picks WHERE id = ?");
    st.bind(1, id);
    return st.step() ? st.text(0) : std::string();
}

// Names the states that allow changes, so a status added later is closed to saving and completing
// until it is listed here.
bool workable(const std::string& status) {
    return status == "pending" || status == "picking";
}
} // namespace

PickBook::PickBook(Database& db, std::vector<std::int64_t> visibleWarehouses)
    : m_db(db)
    , m_scope(std::move(visibleWarehouses)) {}

void PickBook::requireVisible(Database& db, std::int64_t id) const {
    m_scope.requireRow(db, "picks", id, "拣货单不存在或已被删除");
}

Json PickBook::list(std::optional<std::int64_t> warehouseId, const std::string& status) const {
    const std::vector<std::int64_t> warehouses = m_scope.narrowedTo(warehouseId);
    static const std::vector<std::string> kStatuses{"", "all", "pending", "picking", "completed"};
    // An unknown status is refused rather than matched against nothing, which would look like an
    // empty list. The check runs even when no warehouse is visible.
    if (std::find(kStatuses.begin(), kStatuses.end(), status) == kStatuses.end())
        throw ApiError::validation("status", "状态只能是 pending、picking、completed 或 all");
    return m_db.run([&](Database& db) {
        Json rows = Json::array();
        if (!warehouses.empty()) {
            std::string where =
                "WHERE p.warehouse_id IN (" + SqlValues::placeholders(warehouses.size()) + ") ";
            std::vector<SqlValue> params(warehouses.begin(), warehouses.end());
            // Both the empty string and "all" leave the status filter out.
            if (!status.empty() && status != "all") {
                where += "AND p.status = ? ";
                // Must follow the warehouse ids, since its placeholder comes last in the WHERE
                // clause.
                params.emplace_back(status);
            }
            auto st =
                db.prepare(std::string("SELECT ") + kPickColumns + where + "ORDER BY p.created_at, p.id");
            st.bindAll(params);
            while (st.step())
                rows.push_back(pickFromRow(st));
        }
        const std::size_t total = rows.size();
        return Json{{"items", std::move(rows)}, {"total", total}};
    });
}

Json PickBook::detail(std::int64_t id) const {
    return m_db.run([&](Database& db) {
        // Comes before the header query, whose step() result is not tested because the row is
        // known to exist by then.
        requireVisible(db, id);
        auto head = db.prepare(std::string("SELECT ") + kPickColumns + "WHERE p.id = ?");
        head.bind(1, id);
        head.step();
        Json pick = pickFromRow(head);
        auto st = db.prepare("SELECT id, product_id, required_qty, picked_qty, batch_no, expiry_date "
                             "FROM pick_items WHERE pick_id = ? ORDER BY id");
        st.bind(1, id);
        Json items = Json::array();
        while (st.step()) {
            const auto product = ProductBrief::find(db, st.integer(1));
            Json line = Json::object();
            line["id"] = st.integer(0);
            line["product_id"] = st.integer(1);
            // A line whose product cannot be found stays in the list with a null product, so the
            // counts still add up.
            line["product"] = product ? product->json : Json();
            line["required_qty"] = SqlValues::quantity(st.real(2));
            line["picked_qty"] = SqlValues::quantity(st.real(3));
            line["batch_no"] = SqlValues::text(st, 4);
            line["expiry_date"] = SqlValues::text(st, 5);
            items.push_back(std::move(line));
        }
        pick["items"] = std::move(items);
        return pick;
    });
}

Json PickBook::scan(std::int64_t id, std::int64_t storeId, const Json& body) const {
    const std::string code = BodyReader::text(BodyReader::field(body, "barcode"));
    if (code.empty())
        throw ApiError::validation("barcode", "请扫描商品条码");
    if (code.size() > 64)
        throw ApiError::validation("barcode", "条码过长");
    const std::optional<CodeMatch> match = ProductCatalog(m_db).match(code, storeId);
    return m_db.run([&](Database& db) {
        requireVisible(db, id);
        // Reported after the visibility check, so a hidden order answers as not found whatever was
        // scanned.
        if (!match)
            throw ApiError::validation("barcode", "未识别的条码：" + code);
        // The first line of that product that still needs goods, else its last line.
        auto st = db.prepare("SELECT id, required_qty, picked_qty FROM pick_items WHERE pick_id = ? AND "
                             "product_id = ? ORDER BY (picked_qty >= required_qty), id LIMIT 1");
        st.bindAll({id, match->productId});
        const auto product = ProductBrief::find(db, match->productId);
        if (!st.step())
            throw ApiError::validation("barcode", "该商品不在本拣货单中");
        const double required = st.real(1);
        const double picked = st.real(2);
        Json data = Json::object();
        data["item_id"] = st.integer(0);
        data["product_id"] = match->productId;
        data["product_name"] = product ? product->name : std::string();
        data["kind"] = match->kind;
        data["required_qty"] = SqlValues::quantity(required);
        data["picked_qty"] = SqlValues::quantity(picked);
        // Clamped so that a line picked beyond its required quantity shows 0 left, not a negative
        // number.
        data["remain_qty"] = SqlValues::quantity(std::max(0.0, required - picked));
        // 0 tells the client that the matched code carries no box size.
        data["box_inner"] = match->boxInner ? Json(*match->boxInner) : Json(0);
        return data;
    });
}

Json PickBook::savePicked(std::int64_t id, const Json& body) const {
    const Json& items = BodyReader::field(body, "items");
    if (!items.is_array() || items.empty())
        throw ApiError::validation("items", "拣货明细不能为空");
    m_db.run([&](Database& db) {
        db.transaction([&](Database& tx) {
            requireVisible(tx, id);
            if (!workable(statusOf(tx, id)))
                throw ApiError::conflict("拣货单已完成，不能再修改");
            ValidationErrors errors;
            // Each line is judged on its own and a bad one does not stop the loop, so the client
            // gets the errors of all lines at once, keyed by their index.
            for (std::size_t i = 0; i < items.size(); ++i) {
                const auto lineId = BodyReader::id(BodyReader::field(items[i], "id"));
                const auto picked = BodyReader::number(BodyReader::field(items[i], "picked_qty"));
                if (!lineId) {
                    errors.add(BodyReader::itemField("items", i, "id"), "拣货明细编号无效");
                    continue;
                }
                // The order's id is part of the lookup, so a line of another order cannot be
                // changed through this one.
                auto line = tx.prepare("SELECT required_qty FROM pick_items WHERE id = ? AND pick_id = ?");
                line.bindAll({*lineId, id});
                if (!line.step()) {
                    errors.add(BodyReader::itemField("items", i, "id"), "该明细不属于此拣货单");
                    continue;
                }
                // The sent quantity replaces the stored one and is not added to it. With 5
                // required, 0 and 5 are accepted while 6 is refused.
                if (!picked || *picked < 0)
                    errors.add(BodyReader::itemField("items", i, "picked_qty"),
                               "实拣数量必须是不小于 0 的数字");
                else if (*picked > line.real(0))
                    errors.add(BodyReader::itemField("items", i, "picked_qty"), "实拣数量不能超过应拣数量");
                else
                    tx.execute("UPDATE pick_items SET picked_qty = ? WHERE id = ?", {*picked, *lineId});
            }
            // Good lines have already been written by the loop, so this throw has to stay inside
            // the transaction for a partly bad request to be undone as a whole.
            errors.throwIfAny();
            // The status condition makes this a no-op for an order already being picked.
            tx.execute("UPDATE picks SET status = 'picking' WHERE id = ? AND status = 'pending'", {id});
        });
    });
    return detail(id);
}

Json PickBook::complete(std::int64_t id) const {
    m_db.run([&](Database& db) {
        db.transaction([&](Database& tx) {
            requireVisible(tx, id);
            // Checked in the same transaction that sets the status, so a repeated submit finds the
            // order completed and does not issue the goods twice.
            if (!workable(statusOf(tx, id)))
                throw ApiError::conflict("该拣货单已完成，请勿重复提交");
            auto wh = tx.prepare("SELECT warehouse_id FROM picks WHERE id = ?");
            wh.bind(1, id);
            wh.step();
            const std::int64_t warehouseId = wh.integer(0);
            // Lines of the same product are summed so that stock is checked against the total.
            // With 4 in stock, lines of 3 and 2 would each pass alone, but their sum of 5 does
            // not. Products with nothing picked drop out.
            auto st = tx.prepare("SELECT product_id, SUM(picked_qty) FROM pick_items WHERE pick_id = ? "
                                 "GROUP BY product_id HAVING SUM(picked_qty) > 0 ORDER BY MIN(id)");
            st.bind(1, id);
            std::vector<std::pair<std::int64_t, double>> lines;
            while (st.step())
                lines.emplace_back(st.integer(0), st.real(1));
            // A partly picked order may be completed; one with nothing picked may not.
            if (lines.empty())
                throw ApiError::validation("items", "还没有拣货，不能完成");
            ValidationErrors errors;
            // Every product is checked before the first is issued, so all shortages are named in
            // one answer.
            for (const auto& [productId, qty] : lines) {
                if (StockMovement::available(tx, warehouseId, productId) < qty) {
                    const auto product = ProductBrief::find(tx, productId);
                    errors.add("items", (product ? product->name : std::string("商品")) + " 库存不足");
                }
            }
            errors.throwIfAny();
            // The picked quantity leaves stock, not the required one.
            for (const auto& [productId, qty] : lines)
                StockMovement::issue(tx, warehouseId, productId, qty);
            tx.execute("UPDATE picks SET status = 'completed', completed_at = ? WHERE id = ?",
                       {ServiceClock::localTime(), id});
        });
    });
    return detail(id);
}

/*
 * Serves the receiving workflow over SQL tables and answers in JSON. Lists are narrowed to the
 * warehouses the caller may see, and calls on one receipt pass the same scope through
 * requireVisible. A receipt claims its source document by writing its own id into
 * receipt_sources.receipt_id; that column decides what pendingSources offers, and rejecting clears
 * it. Changes check the status and write inside one transaction, then answer with detail, so the
 * caller gets the stored state back. Quantities reach stock at completion and not before.
 */
#include "receipt_book.h"

#include "api_error.h"
#include "body_reader.h"
#include "database.h"
#include "product_brief.h"
#include "service_clock.h"
#include "sql_values.h"
#include "stock_movement.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <regex>

namespace {
// The whole text has to match, so "2025-03-01" passes while "2025-3-1" or a date with a time
// behind it does not. The static pattern is built once and reused.
bool isDate(const std::string& text) {
    static const std::regex date(R"(\d{4}-\d{2}-\d{2})");
    return std::regex_match(text, date);
}

// Gives an empty string when the receipt has no row; editable refuses that value like a finished
// status.
std::string statusOf(Database& db, std::int64_t id) {
    auto st = db.prepare("SELECT status FROM receipts WHERE id = ?");
    st.bind(1, id);
    return st.step() ? st.text(0) : std::string();
}

// The gate shared by updateItems, complete and reject. A new status stays locked for all three
// until it is added here.
bool editable(const std::string& status) {
    return status == "draft" || status == "receiving";
}

// Holds the select list together with FROM and JOIN, so callers put "SELECT " before it and their
// WHERE after it. The amount is built from expected quantities, not received ones, and COALESCE
// turns the missing sum of a receipt without lines into 0.
const char* const kReceiptColumns =
    "r.id, r.receipt_no, r.status, r.source_type, r.source_id, r.source_no, r.supplier_name, r.warehouse_id, "
    "w.name, r.remark, r.created_at, r.received_at, "
    "(SELECT COUNT(*) FROM receipt_items i WHERE i.receipt_id = r.id), "
    "(SELECT COALESCE(SUM(i.expected_qty * i.unit_price), 0) FROM receipt_items i WHERE i.receipt_id = r.id) "
    "FROM receipts r JOIN warehouses w ON w.id = r.warehouse_id ";

// Reads by position: the indexes 0 to 13 follow the order of kReceiptColumns, and a column added
// in the middle there shifts those after it here. Columns read through SqlValues are the ones
// treated as nullable.
Json receiptFromRow(const Statement& st) {
    Json r = Json::object();
    r["id"] = st.integer(0);
    r["receipt_no"] = st.text(1);
    r["status"] = st.text(2);
    r["source_type"] = st.text(3);
    r["source_id"] = SqlValues::integer(st, 4);
    r["source_no"] = SqlValues::text(st, 5);
    r["supplier_name"] = SqlValues::text(st, 6);
    r["warehouse_id"] = st.integer(7);
    r["warehouse_name"] = st.text(8);
    r["remark"] = SqlValues::text(st, 9);
    r["created_at"] = st.text(10);
    r["received_at"] = SqlValues::text(st, 11);
    r["item_count"] = st.integer(12);
    // Rounds to two decimals once, after summing: 3 pieces at 3.333 give 9.999, times 100 is
    // 999.9, rounded 1000, so 10.
    r["total_amount"] = std::round(st.real(13) * 100.0) / 100.0;
    return r;
}

// Both callers skip their query when no warehouse is left, so n is at least 1 here.
std::string inList(std::size_t n) {
    return "(" + SqlValues::placeholders(n) + ")";
}
} // namespace

ReceiptBook::ReceiptBook(Database& db, std::vector<std::int64_t> visibleWarehouses)
    : m_db(db)
    , m_scope(std::move(visibleWarehouses)) {}

// Takes the connection as a parameter so that a change can run the check on its own transaction,
// just before it reads the status.
void ReceiptBook::requireVisible(Database& db, std::int64_t id) const {
    m_scope.requireRow(db, "receipts", id, "验收单不存在或已被删除");
}

// Counts first and then reads one page with the same WHERE text, so the total and the rows obey
// the same filter. Without a visible warehouse no query runs and the answer is an empty first
// page.
Json ReceiptBook::receipts(std::optional<std::int64_t> warehouseId, int page, int perPage) const {
    const std::vector<std::int64_t> warehouses = m_scope.narrowedTo(warehouseId);
    return m_db.run([&](Database& db) {
        Json rows = Json::array();
        std::int64_t total = 0;
        if (!warehouses.empty()) {
            const std::string where = "WHERE r.warehouse_id IN " + inList(warehouses.size()) + " ";
            std::vector<SqlValue> params(warehouses.begin(), warehouses.end());
            auto count = db.prepare("SELECT COUNT(*) FROM receipts r " + where);
            count.bindAll(params);
            total = count.step() ? count.integer(0) : 0;
            // Added only after the count has been bound, because the count has no markers for
            // them. The order must stay limit, then offset: page 3 with 20 per page skips 40 rows.
            params.emplace_back(std::int64_t{perPage});
            params.emplace_back(std::int64_t{(page - 1) * perPage});
            auto st = db.prepare(std::string("SELECT ") + kReceiptColumns + where +
                                 "ORDER BY r.id DESC LIMIT ? OFFSET ?");
            st.bindAll(params);
            while (st.step())
                rows.push_back(receiptFromRow(st));
        }
        Json data = Json::object();
        data["items"] = std::move(rows);
        data["current_page"] = page;
        // Division rounded up: 41 receipts at 20 per page give 60 / 20 = 3 pages, 40 give 59 / 20
        // = 2. An empty list still reports page 1 as its last.
        data["last_page"] = total == 0 ? 1 : (total + perPage - 1) / perPage;
        data["per_page"] = perPage;
        data["total"] = total;
        return data;
    });
}

// Offers the arrivals no receipt has claimed. create fills receipt_id and so takes a source off
// this list; reject sets it back to NULL and so returns it.
Json ReceiptBook::pendingSources(std::optional<std::int64_t> warehouseId) const {
    const std::vector<std::int64_t> warehouses = m_scope.narrowedTo(warehouseId);
    return m_db.run([&](Database& db) {
        Json rows = Json::array();
        if (warehouses.empty())
            return Json{{"items", std::move(rows)}};
        // Sorted by ascending arrival, with the id settling equal times so that the order stays
        // stable between calls.
        auto st = db.prepare(
            "SELECT s.id, s.source_type, s.source_no, s.warehouse_id, w.name, s.supplier_name, s.arrived_at, "
            "(SELECT COUNT(*) FROM receipt_source_items i WHERE i.source_id = s.id), "
            "(SELECT COALESCE(SUM(i.quantity * i.unit_price), 0) FROM receipt_source_items i WHERE "
            "i.source_id = "
            "s.id) FROM receipt_sources s JOIN warehouses w ON w.id = s.warehouse_id WHERE s.receipt_id IS "
            "NULL "
            "AND s.warehouse_id IN " +
            inList(warehouses.size()) + " ORDER BY s.arrived_at, s.id");
        st.bindAll(std::vector<SqlValue>(warehouses.begin(), warehouses.end()));
        while (st.step()) {
            Json s = Json::object();
            s["source_type"] = st.text(1);
            // The source row's own id goes out as source_id, the name under which create expects
            // it back together with source_type.
            s["source_id"] = st.integer(0);
            s["source_no"] = st.text(2);
            s["warehouse_id"] = st.integer(3);
            s["warehouse_name"] = st.text(4);
            s["supplier_name"] = SqlValues::text(st, 5);
            s["arrived_at"] = st.text(6);
            s["item_count"] = st.integer(7);
            s["total_amount"] = std::round(st.real(8) * 100.0) / 100.0;
            rows.push_back(std::move(s));
        }
        return Json{{"items", std::move(rows)}};
    });
}

// Works in two stages. The body's own fields are checked first and their errors reported together;
// what needs the source row is checked inside the transaction, where the first failure ends the
// call.
Json ReceiptBook::create(const Json& body) const {
    ValidationErrors errors;
    const auto warehouseId = BodyReader::id(BodyReader::field(body, "warehouse_id"));
    if (!warehouseId)
        errors.add("warehouse_id", "请选择入库仓库");
    else if (!m_scope.contains(*warehouseId))
        errors.add("warehouse_id", "仓库不存在或不属于当前门店");
    const std::string sourceType = BodyReader::text(BodyReader::field(body, "source_type"));
    static const std::vector<std::string> kTypes{"purchase", "transfer", "cloud", "other"};
    if (std::find(kTypes.begin(), kTypes.end(), sourceType) == kTypes.end())
        errors.add("source_type", "来源类型无效");
    // Kept next to the parsed id because a field that is null and one that cannot be read need
    // different messages: a null one may be legitimate, an unreadable one is refused for each
    // type.
    const Json& sourceField = BodyReader::field(body, "source_id");
    const auto sourceId = BodyReader::id(sourceField);
    if (!sourceField.is_null() && !sourceId)
        errors.add("source_id", "来源单据编号无效");
    // Only "other" may come without a source. An empty type is left out because it has already
    // been reported as invalid; a second message about the source would add nothing.
    if (sourceType != "other" && sourceType != "" && !sourceId && sourceField.is_null())
        errors.add("source_id", "请选择来源单据");
    errors.throwIfAny();

    return m_db.run([&](Database& db) {
        std::int64_t id = 0;
        // The receipt, its copied lines and the claim on the source belong together: a receipt
        // without the claim would leave the arrival on offer for a second one.
        db.transaction([&](Database& tx) {
            const std::string number = ServiceClock::nextNumber(tx, "receipts", "YS");
            const std::string now = ServiceClock::localTime();
            // After the checks above only type "other" can get here. Such a receipt starts without
            // source fields and without lines.
            if (!sourceId) {
                tx.execute("INSERT INTO receipts (receipt_no, warehouse_id, source_type, status, created_at) "
                           "VALUES (?, ?, ?, 'draft', ?)",
                           {number, *warehouseId, sourceType, now});
                id = tx.lastInsertId();
                // Leaves just the transaction's lambda; detail below still runs with the id set
                // here.
                return;
            }
            auto source = tx.prepare("SELECT source_type, source_no, warehouse_id, supplier_name, receipt_id "
                                     "FROM receipt_sources WHERE id = ?");
            source.bind(1, *sourceId);
            // A source of another type is answered like a missing one. The step has to come first,
            // since the columns can be read only once a row is there.
            if (!source.step() || source.text(0) != sourceType)
                throw ApiError::validation("source_id", "来源单据不存在");
            // Column 4 is receipt_id; a value means another receipt already holds this arrival.
            // Reading it in the transaction that later sets it keeps check and claim together.
            if (!source.isNull(4))
                throw ApiError::conflict("该到货单已生成验收单，请勿重复创建");
            // The body's warehouse has passed the scope check, so demanding equality also keeps
            // out sources that belong to warehouses the caller may not see.
            if (source.integer(2) != *warehouseId)
                throw ApiError::validation("warehouse_id", "到货仓库与来源单据不一致");
            tx.execute("INSERT INTO receipts (receipt_no, warehouse_id, source_type, source_id, source_no, "
                       "supplier_name, status, created_at) VALUES (?, ?, ?, ?, ?, ?, 'draft', ?)",
                       {number, *warehouseId, sourceType, *sourceId, source.text(1),
                        source.isNull(3) ? SqlValue(nullptr) : SqlValue(source.text(3)), now});
            // Must be read before the lines are inserted, as those inserts would replace the last
            // id.
            id = tx.lastInsertId();
            // Copies the announced quantities as expected ones and leaves the received quantity to
            // the table's default. Inserting in source order lets detail, which sorts by line id,
            // show the lines in the order of the source document.
            tx.execute(
                "INSERT INTO receipt_items (receipt_id, product_id, expected_qty, unit_price) "
                "SELECT ?, product_id, quantity, unit_price FROM receipt_source_items WHERE source_id = ? "
                "ORDER BY id",
                {id, *sourceId});
            tx.execute("UPDATE receipt_sources SET receipt_id = ? WHERE id = ?", {id, *sourceId});
        });
        return detail(id);
    });
}

// Also the closing step of create, updateItems, complete and reject. create calls it from inside
// its own run, so run has to allow being entered again.
Json ReceiptBook::detail(std::int64_t id) const {
    return m_db.run([&](Database& db) {
        // Has to come before the head query: the result of head.step() is not tested, because this
        // check has already established that the receipt exists.
        requireVisible(db, id);
        auto head = db.prepare(std::string("SELECT ") + kReceiptColumns + "WHERE r.id = ?");
        head.bind(1, id);
        head.step();
        Json receipt = receiptFromRow(head);
        auto st =
            db.prepare("SELECT id, product_id, expected_qty, received_qty, unit_price, batch_no, "
                       "production_date, expiry_date FROM receipt_items WHERE receipt_id = ? ORDER BY id");
        st.bind(1, id);
        Json items = Json::array();
        while (st.step()) {
            // A product that can no longer be found does not drop the line: it goes out with a
            // null product and need_batch false.
            const auto product = ProductBrief::find(db, st.integer(1));
            Json line = Json::object();
            line["id"] = st.integer(0);
            line["product_id"] = st.integer(1);
            line["product"] = product ? product->json : Json();
            line["expected_qty"] = SqlValues::quantity(st.real(2));
            line["received_qty"] = SqlValues::quantity(st.real(3));
            line["unit_price"] = st.real(4);
            line["batch_no"] = SqlValues::text(st, 5);
            line["production_date"] = SqlValues::text(st, 6);
            line["expiry_date"] = SqlValues::text(st, 7);
            // Tells the terminal in advance which lines complete will want a batch number and
            // expiry date for; both use the same test, a shelf life above 0 days.
            line["need_batch"] = product && product->shelfLifeDays > 0;
            items.push_back(std::move(line));
        }
        receipt["items"] = std::move(items);
        return receipt;
    });
}

// A partial update: lines not sent, and fields absent from a sent line, keep their values. Errors
// are gathered over all lines, so one answer can mark each bad field.
Json ReceiptBook::updateItems(std::int64_t id, const Json& body) const {
    const Json& items = BodyReader::field(body, "items");
    if (!items.is_array() || items.empty())
        throw ApiError::validation("items", "验收明细不能为空");
    m_db.run([&](Database& db) {
        db.transaction([&](Database& tx) {
            requireVisible(tx, id);
            if (!editable(statusOf(tx, id)))
                throw ApiError::conflict("验收单已处理，不能再修改");
            ValidationErrors errors;
            for (std::size_t i = 0; i < items.size(); ++i) {
                const Json& item = items[i];
                const auto lineId = BodyReader::id(BodyReader::field(item, "id"));
                if (!lineId) {
                    errors.add(BodyReader::itemField("items", i, "id"), "验收明细编号无效");
                    continue;
                }
                // The line must belong to this receipt. The visibility check covered only the
                // receipt, so without this a line id from another warehouse's receipt could be
                // changed.
                auto exists = tx.prepare("SELECT 1 FROM receipt_items WHERE id = ? AND receipt_id = ?");
                exists.bindAll({*lineId, id});
                if (!exists.step()) {
                    errors.add(BodyReader::itemField("items", i, "id"), "该明细不属于此验收单");
                    continue;
                }
                // 0 is accepted and means that nothing of this line arrived; complete then leaves
                // the line out.
                if (item.contains("received_qty")) {
                    const auto qty = BodyReader::number(item["received_qty"]);
                    if (!qty || *qty < 0)
                        errors.add(BodyReader::itemField("items", i, "received_qty"),
                                   "实收数量必须是不小于 0 的数字");
                    else
                        tx.execute("UPDATE receipt_items SET received_qty = ? WHERE id = ?", {*qty, *lineId});
                }
                // An empty text is stored as NULL, which clears the batch number. complete tests
                // for NULL when it looks for a missing one.
                if (item.contains("batch_no")) {
                    const std::string batch = BodyReader::text(item["batch_no"]);
                    if (batch.size() > 40)
                        errors.add(BodyReader::itemField("items", i, "batch_no"), "批次号过长");
                    else
                        tx.execute("UPDATE receipt_items SET batch_no = ? WHERE id = ?",
                                   {batch.empty() ? SqlValue(nullptr) : SqlValue(batch), *lineId});
                }
                // The key doubles as JSON field and column name and goes into the SQL text itself,
                // since a column cannot be bound. That depends on the list being fixed here; the
                // date is bound as a value.
                for (const char* key : {"production_date", "expiry_date"}) {
                    if (!item.contains(key))
                        continue;
                    // Cuts off a time part before the check: "2025-03-01T08:00:00" becomes
                    // "2025-03-01". An empty text passes and clears the date.
                    const std::string date = BodyReader::text(item[key]).substr(0, 10);
                    if (!date.empty() && !isDate(date)) {
                        errors.add(BodyReader::itemField("items", i, key), "日期格式应为 YYYY-MM-DD");
                        continue;
                    }
                    tx.execute(std::string("UPDATE receipt_items SET ") + key + " = ? WHERE id = ?",
                               {date.empty() ? SqlValue(nullptr) : SqlValue(date), *lineId});
                }
            }
            // By now the good fields have already been written. The exception has to leave through
            // the transaction so that a partly wrong request is not half kept.
            errors.throwIfAny();
            // The first accepted edit moves a draft on; the status condition makes this a no-op
            // for a receipt already being received.
            tx.execute("UPDATE receipts SET status = 'receiving' WHERE id = ? AND status = 'draft'", {id});
        });
    });
    return detail(id);
}

// Checks every line before booking any, then books the stock and closes the receipt in one
// transaction. The status test at the start is what keeps a repeated call from adding the goods
// twice.
Json ReceiptBook::complete(std::int64_t id) const {
    m_db.run([&](Database& db) {
        db.transaction([&](Database& tx) {
            requireVisible(tx, id);
            const std::string status = statusOf(tx, id);
            if (status == "completed")
                throw ApiError::conflict("该验收单已入库，请勿重复提交");
            if (!editable(status))
                // Not something already done (409): the terminal must see it was refused.
                throw ApiError::validation("status", "验收单已驳回，不能入库");
            auto wh = tx.prepare("SELECT warehouse_id FROM receipts WHERE id = ?");
            wh.bind(1, id);
            wh.step();
            const std::int64_t warehouseId = wh.integer(0);

            auto st =
                tx.prepare("SELECT id, product_id, received_qty, batch_no, production_date, expiry_date "
                           "FROM receipt_items WHERE receipt_id = ? ORDER BY id");
            st.bind(1, id);
            struct Line {
                std::int64_t productId;
                double qty;
                StockMovement::Batch batch;
            };
            // Collected while reading and booked after errors.throwIfAny, so stock is not touched
            // while a later line may still be refused.
            std::vector<Line> lines;
            ValidationErrors errors;
            // Counts each line, including those with quantity 0 that are not booked, so error
            // positions match the items of detail. With quantities 0 and 5, a missing batch number
            // on the second is reported at index 1.
            std::size_t index = 0;
            while (st.step()) {
                const double qty = st.real(2);
                const auto product = ProductBrief::find(tx, st.integer(1));
                // Batch number and expiry date are demanded just for goods that arrived and can
                // expire. The production date stays optional.
                if (qty > 0 && product && product->shelfLifeDays > 0) {
                    if (st.isNull(3))
                        errors.add(BodyReader::itemField("items", index, "batch_no"),
                                   product->name + " 需要填写批次号");
                    if (st.isNull(5))
                        errors.add(BodyReader::itemField("items", index, "expiry_date"),
                                   product->name + " 需要填写有效期至");
                }
                if (qty > 0)
                    lines.push_back({st.integer(1),
                                     qty,
                                     {st.isNull(3) ? "" : st.text(3), st.isNull(4) ? "" : st.text(4),
                                      st.isNull(5) ? "" : st.text(5)}});
                ++index;
            }
            // Also true for a receipt that has no lines at all.
            if (lines.empty())
                errors.add("items", "实收数量全部为 0，不能入库");
            errors.throwIfAny();
            for (const Line& line : lines)
                StockMovement::receive(tx, warehouseId, line.productId, line.qty, line.batch);
            tx.execute("UPDATE receipts SET status = 'completed', received_at = ? WHERE id = ?",
                       {ServiceClock::localTime(), id});
        });
    });
    return detail(id);
}

// Closes the receipt without touching stock. The reason is mandatory and replaces the remark,
// where detail and the list show it.
Json ReceiptBook::reject(std::int64_t id, const Json& body) const {
    const std::string reason = BodyReader::text(BodyReader::field(body, "reason"));
    if (reason.empty())
        throw ApiError::validation("reason", "请填写驳回原因");
    if (reason.size() > 500)
        throw ApiError::validation("reason", "驳回原因过长");
    m_db.run([&](Database& db) {
        db.transaction([&](Database& tx) {
            requireVisible(tx, id);
            if (!editable(statusOf(tx, id)))
                throw ApiError::conflict("验收单已处理，不能驳回");
            // source_id and source_no stay on the rejected receipt, so it still shows what it was
            // made from; only the claim on the source side is released.
            tx.execute("UPDATE receipts SET status = 'rejected', remark = ? WHERE id = ?", {reason, id});
            // The goods go back to the arrivals list so that a new receipt can be made.
            tx.execute("UPDATE receipt_sources SET receipt_id = NULL WHERE receipt_id = ?", {id});
        });
    });
    return detail(id);
}

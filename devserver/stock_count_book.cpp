/*
 * Keeps count tasks in stock_counts and their lines in stock_count_items. create() copies the
 * current stock into each line as the book figure, saveCounts() fills in the counted quantities
 * while the task is pending, and submit() closes it; list(), find() and detail() read it back. The
 * status column steers all of this: both writing steps check it inside their transaction, and
 * detail() uses it to decide whether a blind count may show its book figures.
 */
#include "stock_count_book.h"

#include "api_error.h"
#include "body_reader.h"
#include "database.h"
#include "list_query.h"
#include "product_brief.h"
#include "service_clock.h"
#include "sql_values.h"
#include "stock_movement.h"

#include <algorithm>
#include <set>

namespace {
// Shared by every query that returns a task. It already contains FROM and the join, so callers put
// SELECT in front and continue with WHERE. taskFromRow() reads the columns by position, so a
// change in their order has to be made there too.
const char* const kTaskColumns =
    "t.id, t.check_no, t.name, t.warehouse_id, w.name, w.code, t.status, t.check_mode, t.count_mode, "
    "t.by_batch, t.created_at, t.submitted_at, "
    "(SELECT COUNT(*) FROM stock_count_items i WHERE i.stock_count_id = t.id) "
    "FROM stock_counts t JOIN warehouses w ON w.id = t.warehouse_id ";

// Expects a row selected with kTaskColumns. The line count is the last column, 12, because the
// subquery stands after the dates. submitted_at is NULL until the task is handed in and becomes a
// JSON null.
Json taskFromRow(const Statement& st) {
    Json t = Json::object();
    t["id"] = st.integer(0);
    t["check_no"] = st.text(1);
    t["name"] = st.text(2);
    t["warehouse_id"] = st.integer(3);
    t["warehouse_name"] = st.text(4);
    t["warehouse"] = Json{{"id", st.integer(3)}, {"code", st.text(5)}, {"name", st.text(4)}};
    t["status"] = st.text(6);
    t["check_mode"] = st.text(7);
    t["count_mode"] = st.text(8);
    t["by_batch"] = st.integer(9) != 0;
    t["item_count"] = st.integer(12);
    t["created_at"] = st.text(10);
    t["submitted_at"] = SqlValues::text(st, 11);
    return t;
}

// Three values give "(?, ?, ?)".
std::string inList(std::size_t n) {
    return "(" + SqlValues::placeholders(n) + ")";
}

// Throws not found for an unknown id, so callers only compare the status. They call it inside the
// transaction that does the write, which keeps the check and the change together.
std::string statusOf(Database& db, std::int64_t id) {
    auto st = db.prepare("SELECT status FROM stock_counts WHERE id = ?");
    st.bind(1, id);
    if (!st.step())
        throw ApiError::notFound("盘点单不存在或已被删除");
    return st.text(0);
}
} // namespace

StockCountBook::StockCountBook(Database& db)
    : m_db(db) {}

std::pair<Json, std::int64_t> StockCountBook::list(const ListQuery& query, const Filter& filter) const {
    // A caller without warehouses sees no tasks, and no IN list is built from nothing.
    if (filter.warehouseIds.empty())
        return {Json::array(), 0};
    // Conditions and params grow together, in the same order. The count and the page query use the
    // same text, so the total always fits the filter of the rows.
    std::string where = "WHERE t.warehouse_id IN " + inList(filter.warehouseIds.size()) + " ";
    std::vector<SqlValue> params(filter.warehouseIds.begin(), filter.warehouseIds.end());
    if (!filter.status.empty()) {
        where += "AND t.status = ? ";
        params.emplace_back(filter.status);
    }
    if (!query.search.empty()) {
        // A numbered placeholder lets one bound pattern serve both LIKEs. With two warehouses and
        // a status it is ?4; the plain placeholders of LIMIT and OFFSET then continue at 5 and 6.
        const std::string n = "?" + std::to_string(params.size() + 1);
        where += "AND (t.check_no LIKE " + n + " ESCAPE '\\' OR t.name LIKE " + n + " ESCAPE '\\') ";
        params.emplace_back(query.likePattern());
    }
    return m_db.run([&](Database& db) {
        auto count = db.prepare("SELECT COUNT(*) FROM stock_counts t " + where);
        count.bindAll(params);
        const std::int64_t total = count.step() ? count.integer(0) : 0;
        auto st =
            db.prepare(std::string("SELECT ") + kTaskColumns + where + "ORDER BY t.id DESC LIMIT ? OFFSET ?");
        // A copy, because the two paging values belong to this query and not to the count.
        auto pageParams = params;
        pageParams.emplace_back(std::int64_t{query.perPage});
        pageParams.emplace_back(query.offset());
        st.bindAll(pageParams);
        Json rows = Json::array();
        while (st.step())
            rows.push_back(taskFromRow(st));
        return std::make_pair(std::move(rows), total);
    });
}

std::optional<Json> StockCountBook::find(std::int64_t id,
                                         const std::vector<std::int64_t>& warehouseIds) const {
    return m_db.run([&](Database& db) -> std::optional<Json> {
        auto st = db.prepare(std::string("SELECT ") + kTaskColumns + "WHERE t.id = ?");
        st.bind(1, id);
        if (!st.step())
            return std::nullopt;
        Json task = taskFromRow(st);
        const std::int64_t warehouseId = task["warehouse_id"].get<std::int64_t>();
        // A task in a warehouse the caller may not see gives the same empty result as a missing
        // one.
        if (std::find(warehouseIds.begin(), warehouseIds.end(), warehouseId) == warehouseIds.end())
            return std::nullopt;
        return task;
    });
}

// Does not check which warehouses the caller may see; find() does that. Without a page all lines
// are returned.
Json StockCountBook::detail(std::int64_t id, const ListQuery* page) const {
    return m_db.run([&](Database& db) {
        auto head = db.prepare(std::string("SELECT ") + kTaskColumns + "WHERE t.id = ?");
        head.bind(1, id);
        if (!head.step())
            throw ApiError::notFound("盘点单不存在或已被删除");
        Json task = taskFromRow(head);
        // Blind only hides figures while the task is pending. After submit() the same call shows
        // them.
        const bool blind = task["count_mode"] == "blind" && task["status"] == "pending";
        const bool byBatch = task["by_batch"].get<bool>();
        // A count by batch lists each line's batches in stock, earliest expiry first.
        auto batchesOf = db.prepare("SELECT batch_no, production_date, expiry_date, quantity FROM batches "
                                    "WHERE product_id = ? AND warehouse_id = ? AND quantity > 0 "
                                    "ORDER BY expiry_date, id");

        // The summary is of the whole task, whatever page of lines is asked for.
        auto summary = db.prepare("SELECT COUNT(*), COUNT(actual_qty), "
                                  "COALESCE(SUM(actual_qty IS NOT NULL AND actual_qty <> system_qty), 0) "
                                  "FROM stock_count_items WHERE stock_count_id = ?");
        // An aggregate without GROUP BY always yields one row, so the result of step() needs no
        // test. COUNT(actual_qty) skips lines not yet counted: book and counted figures of 10/10,
        // 5/3 and 7/none give 3 lines, 2 counted, 1 differing.
        summary.bind(1, id);
        summary.step();
        const std::int64_t total = summary.integer(0);
        const std::int64_t counted = summary.integer(1);
        const std::int64_t differing = summary.integer(2);

        auto st = db.prepare("SELECT id, product_id, system_qty, actual_qty FROM stock_count_items "
                             "WHERE stock_count_id = ? ORDER BY id LIMIT ? OFFSET ?");
        // In SQLite a LIMIT of -1 means no limit, so one statement serves both the paged and the
        // full answer.
        st.bindAll({id, page ? std::int64_t{page->perPage} : std::int64_t{-1},
                    page ? page->offset() : std::int64_t{0}});
        Json items = Json::array();
        while (st.step()) {
            const std::int64_t productId = st.integer(1);
            // A line whose product is no longer found stays in the list, with null in its product
            // fields.
            const std::optional<ProductBrief> product = ProductBrief::find(db, productId);
            Json line = Json::object();
            line["id"] = st.integer(0);
            line["product_id"] = productId;
            line["product_name"] = product ? Json(product->name) : Json();
            line["unit"] = product ? Json(product->unit) : Json();
            line["product"] = product ? product->json : Json();
            // A blind count shows no book figure until it is handed in.
            line["system_qty"] = blind ? Json() : SqlValues::quantity(st.real(2));
            // A counted 0 is sent as 0 and a line not yet counted as null; the two must not be
            // mixed up.
            line["actual_qty"] = st.isNull(3) ? Json() : SqlValues::quantity(st.real(3));
            // Hidden in a blind count as well, since it would give the book figure away: 8 counted
            // with a difference of -2 means 10 in the books.
            line["diff_qty"] =
                (blind || st.isNull(3)) ? Json() : SqlValues::quantity(st.real(3) - st.real(2));
            if (byBatch) {
                Json batches = Json::array();
                // The statement is prepared once and used for each line, so it has to be reset
                // before new values are bound.
                batchesOf.reset();
                batchesOf.bind(1, productId);
                batchesOf.bind(2, task["warehouse_id"].get<std::int64_t>());
                while (batchesOf.step()) {
                    Json batch{{"batch_no", batchesOf.text(0)},
                               {"production_date", batchesOf.text(1)},
                               {"expiry_date", batchesOf.text(2)}};
                    batch["system_qty"] = blind ? Json() : SqlValues::quantity(batchesOf.real(3));
                    batches.push_back(std::move(batch));
                }
                line["batches"] = std::move(batches);
            }
            items.push_back(std::move(line));
        }
        task["items"] = std::move(items);
        Json data = Json::object();
        data["check"] = std::move(task);
        data["summary"] = Json{{"total_items", total}, {"counted_items", counted}, {"diff_items", differing}};
        if (page) {
            data["current_page"] = page->page;
            // Rounds up: 41 lines at 20 per page give (41 + 19) / 20 = 3 pages, 40 lines give 2.
            // An empty task still has one page.
            data["last_page"] = total == 0 ? 1 : (total + page->perPage - 1) / page->perPage;
            data["per_page"] = page->perPage;
            data["total"] = total;
        }
        return data;
    });
}

// Validates in two rounds. The first looks at the fields of the body and reports all their errors
// together; only a body that passes gets to the second, which looks up each product in the
// database.
Json StockCountBook::create(const Json& body, std::int64_t userId,
                            const std::vector<std::int64_t>& warehouseIds) const {
    ValidationErrors errors;
    const std::optional<std::int64_t> warehouseId = BodyReader::id(BodyReader::field(body, "warehouse_id"));
    if (!warehouseId)
        errors.add("warehouse_id", "请选择盘点仓库");
    else if (std::find(warehouseIds.begin(), warehouseIds.end(), *warehouseId) == warehouseIds.end())
        errors.add("warehouse_id", "仓库不存在或不属于当前门店");
    std::string countMode = BodyReader::text(BodyReader::field(body, "count_mode"));
    // A mode left empty gets its default before the check, so only a wrong value is an error.
    if (countMode.empty())
        countMode = "open";
    if (countMode != "open" && countMode != "blind")
        errors.add("count_mode", "盘点方式只能是明盘或盲盘");
    std::string checkMode = BodyReader::text(BodyReader::field(body, "check_mode"));
    if (checkMode.empty())
        checkMode = "full";
    if (checkMode != "full" && checkMode != "partial")
        errors.add("check_mode", "盘点范围只能是全盘或抽盘");
    const Json& status = BodyReader::field(body, "status");
    // The status may be left out; the INSERT below writes 'pending' in any case.
    if (!status.is_null() && status != "pending")
        errors.add("status", "新建的盘点单只能是待盘点状态");
    const Json& byBatch = BodyReader::field(body, "by_batch");
    if (!byBatch.is_null() && !byBatch.is_boolean())
        errors.add("by_batch", "按批次盘点必须是是或否");
    const Json& items = BodyReader::field(body, "items");
    if (!items.is_array() || items.empty())
        errors.add("items", "盘点商品不能为空");
    errors.throwIfAny();

    return m_db.run([&](Database& db) {
        Json created;
        db.transaction([&](Database& tx) {
            // A product named twice gets one line, at its first place: 7, 9, 7 becomes 7, 9. This
            // is no error for the caller.
            std::set<std::int64_t> seen;
            std::vector<std::int64_t> productIds;
            for (std::size_t i = 0; i < items.size(); ++i) {
                const auto productId = BodyReader::id(BodyReader::field(items[i], "product_id"));
                if (!productId || !ProductBrief::find(tx, *productId))
                    errors.add(BodyReader::itemField("items", i, "product_id"), "商品不存在");
                else if (seen.insert(*productId).second)
                    productIds.push_back(*productId);
            }
            // Thrown before the first INSERT, so a request with an unknown product writes nothing.
            errors.throwIfAny();

            auto warehouse = tx.prepare("SELECT name FROM warehouses WHERE id = ?");
            warehouse.bind(1, *warehouseId);
            const std::string warehouseName = warehouse.step() ? warehouse.text(0) : std::string();
            // Taken inside the transaction because it is derived from the highest id in the table,
            // and the INSERT that uses up that id follows below.
            const std::string number = ServiceClock::nextNumber(tx, "stock_counts", "PD");
            // Characters 5 to 9 of the local time are month and day: "2024-05-01 08:30:00" gives
            // "05-01".
            const std::string name = warehouseName +
                                     (countMode == "blind" ? "全盘（盲盘）" : "全盘（明盘）") + " " +
                                     ServiceClock::localTime().substr(5, 5);
            tx.execute(
                "INSERT INTO stock_counts (check_no, name, warehouse_id, status, check_mode, count_mode, "
                "by_batch, created_by, created_at) VALUES (?, ?, ?, 'pending', ?, ?, ?, ?, ?)",
                {number, name, *warehouseId, checkMode, countMode,
                 std::int64_t{byBatch.is_boolean() && byBatch.get<bool>() ? 1 : 0}, userId,
                 ServiceClock::localTime()});
            const std::int64_t taskId = tx.lastInsertId();
            // The book figure is the warehouse's stock now; counts come later from the terminals.
            for (const std::int64_t productId : productIds)
                tx.execute(
                    "INSERT INTO stock_count_items (stock_count_id, product_id, system_qty) VALUES (?, ?, ?)",
                    {taskId, productId, StockMovement::available(tx, *warehouseId, productId)});
            // Read back after the lines are inserted, so item_count is right and the answer has
            // the same form as a row of list().
            auto st = tx.prepare(std::string("SELECT ") + kTaskColumns + "WHERE t.id = ?");
            st.bind(1, taskId);
            st.step();
            created = taskFromRow(st);
        });
        return created;
    });
}

Json StockCountBook::saveCounts(std::int64_t id, const Json& body) const {
    const Json& items = BodyReader::field(body, "items");
    if (!items.is_array() || items.empty())
        throw ApiError::validation("items", "盘点明细不能为空");
    return m_db.run([&](Database& db) {
        std::int64_t saved = 0;
        db.transaction([&](Database& tx) {
            // Checked before any line is touched: the counts of a submitted task are final.
            if (statusOf(tx, id) != "pending")
                throw ApiError::conflict("盘点单已提交，不能再修改盘点数量");
            ValidationErrors errors;
            const std::string now = ServiceClock::localTime();
            // Bad entries are noted and skipped, so one answer names them all. If a line id occurs
            // twice, the later quantity stays and both are counted as saved.
            for (std::size_t i = 0; i < items.size(); ++i) {
                const auto lineId = BodyReader::id(BodyReader::field(items[i], "id"));
                const auto actual = BodyReader::number(BodyReader::field(items[i], "actual_qty"));
                if (!lineId) {
                    errors.add(BodyReader::itemField("items", i, "id"), "盘点明细编号无效");
                    continue;
                }
                if (!actual || *actual < 0) {
                    errors.add(BodyReader::itemField("items", i, "actual_qty"),
                               "实盘数量必须是不小于 0 的数字");
                    continue;
                }
                // The task id in the condition keeps an entry from changing a line of another
                // task.
                tx.execute("UPDATE stock_count_items SET actual_qty = ?, counted_at = ? "
                           "WHERE id = ? AND stock_count_id = ?",
                           {*actual, now, *lineId, id});
                // SQLite counts matched rows even when the value stays the same, so sending the
                // same count again is no error. Zero means the line does not exist or belongs to
                // another task.
                if (tx.changes() == 0)
                    errors.add(BodyReader::itemField("items", i, "id"), "该明细不属于此盘点单");
                else
                    ++saved;
            }
            // Valid lines have been updated by now, so the errors have to be thrown while the
            // transaction is still open.
            errors.throwIfAny();
        });
        return Json{{"id", id}, {"saved", saved}};
    });
}

// Changes only the task's status and time; lines and stock stay as they are.
Json StockCountBook::submit(std::int64_t id) const {
    m_db.run([&](Database& db) {
        db.transaction([&](Database& tx) {
            if (statusOf(tx, id) != "pending")
                throw ApiError::conflict("盘点单已提交，请勿重复提交");
            auto counted = tx.prepare(
                "SELECT COUNT(*) FROM stock_count_items WHERE stock_count_id = ? AND actual_qty IS NOT NULL");
            counted.bind(1, id);
            // One counted line is enough. Lines without a count do not hold up the submission and
            // keep their NULL.
            if (!counted.step() || counted.integer(0) == 0)
                throw ApiError::validation("items", "还没有上传任何盘点数量");
            tx.execute("UPDATE stock_counts SET status = 'submitted', submitted_at = ? WHERE id = ?",
                       {ServiceClock::localTime(), id});
        });
    });
    // Read after the status has changed, so the book figures and differences of a blind count are
    // included.
    return detail(id)["check"];
}

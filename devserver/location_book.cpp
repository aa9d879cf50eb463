/*
 * Lists, saves and looks up shelf locations, holding every answer to the warehouses in the
 * caller's scope. Each read goes through one shared column list and one row converter, so list,
 * save and scan return the same shape. Saving first checks the body's fields without touching the
 * database, then checks for conflicts and writes inside one transaction, and finally reads the row
 * back for the answer. A location outside the scope is reported just like one that does not exist.
 */
#include "location_book.h"

#include "api_error.h"
#include "body_reader.h"
#include "database.h"
#include "sql_values.h"

namespace {
constexpr const char* kNotFound = "库位不存在或已被删除";
constexpr std::size_t kMaxCode = 50;
constexpr std::size_t kMaxName = 100;

// The order here is what locationFromRow reads by index, so the two must change together. The text
// also carries the FROM clause; callers add just their WHERE.
const char* const kColumns = "l.id, l.warehouse_id, w.name, l.code, l.barcode, l.name "
                             "FROM locations l JOIN warehouses w ON w.id = l.warehouse_id ";

Json locationFromRow(const Statement& st) {
    Json l = Json::object();
    l["id"] = st.integer(0);
    l["warehouse_id"] = st.integer(1);
    l["warehouse_name"] = st.text(2);
    l["code"] = st.text(3);
    l["barcode"] = st.text(4);
    l["name"] = st.text(5);
    return l;
}

// Another location than `self` whose `column` is `value`, within `warehouseId` when given.
bool taken(Database& db, const char* column, const std::string& value, std::optional<std::int64_t> self,
           std::optional<std::int64_t> warehouseId) {
    // The column name is pasted into the SQL, so it must be a literal from the code and never
    // request text; the value itself is bound.
    std::string sql = std::string("SELECT 1 FROM locations WHERE ") + column + " = ? AND id != ?";
    if (warehouseId)
        sql += " AND warehouse_id = ?";
    auto st = db.prepare(sql);
    st.bind(1, value);
    // A new location has no id to leave out of the comparison, so 0 takes its place.
    st.bind(2, self.value_or(0));
    if (warehouseId)
        st.bind(3, *warehouseId);
    return st.step();
}
} // namespace

LocationBook::LocationBook(Database& db, std::vector<std::int64_t> visibleWarehouses)
    : m_db(db)
    , m_scope(std::move(visibleWarehouses)) {}

Json LocationBook::find(Database& db, std::int64_t id) const {
    // No scope check happens here: callers must test the row's warehouse themselves or pass an id
    // they have just written.
    auto st = db.prepare(std::string("SELECT ") + kColumns + "WHERE l.id = ?");
    st.bind(1, id);
    if (!st.step())
        throw ApiError::notFound(kNotFound);
    return locationFromRow(st);
}

Json LocationBook::list(std::optional<std::int64_t> warehouseId) const {
    const std::vector<std::int64_t> warehouses = m_scope.narrowedTo(warehouseId);
    return m_db.run([&](Database& db) {
        Json rows = Json::array();
        // With no warehouse left after narrowing, no query is run and the answer is an empty list.
        if (!warehouses.empty()) {
            auto st =
                db.prepare(std::string("SELECT ") + kColumns + "WHERE l.warehouse_id IN (" +
                           SqlValues::placeholders(warehouses.size()) + ") ORDER BY l.warehouse_id, l.code");
            st.bindAll(std::vector<SqlValue>(warehouses.begin(), warehouses.end()));
            while (st.step())
                rows.push_back(locationFromRow(st));
        }
        // Taken before the rows are moved into the answer, since their size means nothing
        // afterwards.
        const std::size_t total = rows.size();
        return Json{{"items", std::move(rows)}, {"total", total}};
    });
}

Json LocationBook::save(const Json& body) const {
    const Json& idField = BodyReader::field(body, "id");
    std::optional<std::int64_t> id;
    // A null id means a new location. An id that is given but unreadable is answered as not found,
    // so a garbled update never turns into an insert.
    if (!idField.is_null()) {
        id = BodyReader::id(idField);
        if (!id)
            throw ApiError::notFound(kNotFound);
    }
    ValidationErrors errors;
    const auto warehouseId = BodyReader::id(BodyReader::field(body, "warehouse_id"));
    if (!warehouseId)
        errors.add("warehouse_id", "请先选择仓库");
    else if (!m_scope.contains(*warehouseId))
        errors.add("warehouse_id", "仓库不存在或不属于当前门店");
    const std::string code = BodyReader::text(BodyReader::field(body, "code"));
    std::string barcode = BodyReader::text(BodyReader::field(body, "barcode"));
    // A shelf without its own label is scanned by its number.
    if (barcode.empty())
        barcode = code;
    const std::string name = BodyReader::text(BodyReader::field(body, "name"));
    if (code.empty())
        errors.add("code", "库位编号不能为空");
    else if (code.size() > kMaxCode)
        errors.add("code", "库位编号过长");
    // The barcode may be the copied code here, so an overlong code with no barcode is reported
    // under both fields.
    if (barcode.size() > kMaxCode)
        errors.add("barcode", "库位条码过长");
    if (name.size() > kMaxName)
        errors.add("name", "备注名称过长");

    return m_db.run([&](Database& db) {
        std::int64_t saved = 0;
        db.transaction([&](Database& tx) {
            if (id) {
                // The stored warehouse is checked as well as the requested one. Otherwise a
                // location from a foreign warehouse could be pulled into a visible one just by
                // naming its id.
                const Json existing = find(tx, *id);
                if (!m_scope.contains(existing["warehouse_id"].get<std::int64_t>()))
                    throw ApiError::notFound(kNotFound);
            }
            // An update passes its own id, so saving a location with an unchanged code does not
            // clash with itself.
            if (warehouseId && !code.empty() && taken(tx, "code", code, id, warehouseId))
                errors.add("code", "库位编号 " + code + " 在该仓库已存在");
            if (!barcode.empty() && taken(tx, "barcode", barcode, id, std::nullopt))
                errors.add("barcode", "条码 " + barcode + " 已绑定其他库位");
            // Field errors gathered before the transaction surface here together with the
            // conflicts. Beyond this point warehouseId is known to hold a value, which the writes
            // below rely on.
            errors.throwIfAny();
            const SqlValue nameValue = name.empty() ? SqlValue(nullptr) : SqlValue(name);
            if (id) {
                tx.execute(
                    "UPDATE locations SET warehouse_id = ?, code = ?, barcode = ?, name = ? WHERE id = ?",
                    {*warehouseId, code, barcode, nameValue, *id});
                saved = *id;
            } else {
                tx.execute("INSERT INTO locations (warehouse_id, code, barcode, name) VALUES (?, ?, ?, ?)",
                           {*warehouseId, code, barcode, nameValue});
                saved = tx.lastInsertId();
            }
        });
        return find(db, saved);
    });
}

Json LocationBook::scan(const std::string& barcode) const {
    if (barcode.empty())
        throw ApiError::validation("barcode", "请扫描库位条码");
    return m_db.run([&](Database& db) {
        auto st = db.prepare(std::string("SELECT ") + kColumns + "WHERE l.barcode = ?");
        st.bind(1, barcode);
        // A barcode bound in a warehouse outside the scope gets the same answer as an unbound one,
        // so a scan does not reveal it.
        if (!st.step() || !m_scope.contains(st.integer(1)))
            throw ApiError::notFound("条码 " + barcode + " 未绑定库位");
        return Json{{"location", locationFromRow(st)}};
    });
}

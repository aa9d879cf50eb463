/*
 * Lists, shows and creates purchase orders within the warehouses the caller may see. The list and
 * the detail view share one column list and one row mapper. Creating gathers body errors first,
 * then checks supplier and lines against the database inside the callback given to createOnce, and
 * inserts the head before its lines. New and repeated requests are both answered through detail(),
 * so a client gets the same shape either way.
 */
#include "purchase_book.h"

#include "api_error.h"
#include "body_reader.h"
#include "database.h"
#include "list_query.h"
#include "product_brief.h"
#include "service_clock.h"
#include "sql_values.h"

#include <cmath>

namespace {
constexpr const char* kNotFound = "采购单不存在或已被删除";
constexpr std::size_t kMaxNotesBytes = 500;
constexpr std::size_t kMaxLines = 1000;
// Amounts sent by a client are rounded to cents on its side; they may differ by one.
constexpr double kCent = 0.01 + 1e-9;

struct Status {
    const char* code;
    const char* text;
};
// Also the list of valid codes: isStatus accepts exactly what is found here, so a new status needs
// a row with a non-empty text.
const Status kStatuses[] = {
    {"draft", "草稿"},      {"pending", "待入库"},   {"approved", "已审核"},
    {"received", "已入库"}, {"completed", "已完成"}, {"cancelled", "已取消"},
};

// An unknown code gives an empty string, never a null pointer; isStatus reads the first character
// without a null check.
const char* statusText(const std::string& code) {
    for (const Status& s : kStatuses)
        if (code == s.code)
            return s.text;
    return "";
}

// Rounds to cents, halves away from zero: 12.346 becomes 1234.6, then 1235, then 12.35.
double round2(double value) {
    return std::round(value * 100.0) / 100.0;
}

// purchaseFromRow reads these by index 0 to 11, so the order must match. The line count is a
// subquery because joining purchase_items would repeat the order once per line.
const char* const kColumns =
    "pu.id, pu.order_no, pu.supplier_id, s.name, pu.warehouse_id, w.name, pu.total_amount, pu.paid_amount, "
    "pu.status, pu.created_at, pu.notes, (SELECT COUNT(*) FROM purchase_items i WHERE i.purchase_id = pu.id) "
    "FROM purchases pu JOIN suppliers s ON s.id = pu.supplier_id JOIN warehouses w ON w.id = "
    "pu.warehouse_id ";

// Needs a statement standing on a row selected with kColumns.
Json purchaseFromRow(const Statement& st) {
    const double total = st.real(6);
    const double paid = st.real(7);
    // An order is owed for once its goods are in.
    const bool owed = st.text(8) == "received" || st.text(8) == "completed";
    Json p = Json::object();
    p["id"] = st.integer(0);
    p["order_no"] = st.text(1);
    p["supplier_id"] = st.integer(2);
    p["supplier_name"] = st.text(3);
    p["supplier"] = Json{{"id", st.integer(2)}, {"name", st.text(3)}};
    p["warehouse_id"] = st.integer(4);
    p["warehouse_name"] = st.text(5);
    p["warehouse"] = Json{{"id", st.integer(4)}, {"name", st.text(5)}};
    p["total_amount"] = round2(total);
    p["paid_amount"] = round2(paid);
    // With a total of 100 and 30 paid, a received order shows 70 of debt and a pending one shows
    // 0.
    p["debt_amount"] = owed ? round2(total - paid) : 0.0;
    p["status"] = st.text(8);
    p["status_text"] = statusText(st.text(8));
    p["created_at"] = st.text(9);
    p["notes"] = SqlValues::text(st, 10);
    p["item_count"] = st.integer(11);
    return p;
}

// One accepted order line; the subtotal is the one computed here, not the client's.
struct Line {
    std::int64_t productId = 0;
    double quantity = 0;
    double unitPrice = 0;
    double subtotal = 0;
    std::string unitName;
};

// The order lines, checked against the products; adds what is wrong to `errors`.
std::vector<Line> readLines(Database& db, const Json& items, ValidationErrors& errors) {
    // Lines with a bad product, quantity or price are reported and left out, so the result can be
    // shorter than `items`; create() compares the two sizes for that reason.
    std::vector<Line> lines;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Json& item = items[i];
        const auto field = [i](const char* key) {
            return BodyReader::itemField("items", i, key);
        };
        const auto productId = BodyReader::id(BodyReader::field(item, "product_id"));
        // ProductBrief::find has to run inside Database::run or a transaction, which is why
        // create() calls this function from its callback.
        const auto product = productId ? ProductBrief::find(db, *productId) : std::nullopt;
        if (!product)
            errors.add(field("product_id"), "商品不存在");
        const auto quantity = BodyReader::number(BodyReader::field(item, "quantity"));
        if (!quantity || *quantity <= 0)
            errors.add(field("quantity"), "数量必须大于 0");
        const auto price = BodyReader::number(BodyReader::field(item, "unit_price"));
        if (!price)
            errors.add(field("unit_price"), "单价必须是数字");
        else if (*price < 0)
            errors.add(field("unit_price"), "单价不能为负");
        // Repeats the conditions above because the optionals are dereferenced from here on.
        // Checking continues with the next item, so one answer can name faults in several lines.
        if (!product || !quantity || *quantity <= 0 || !price || *price < 0)
            continue;
        Line line{*productId, *quantity, *price, round2(*quantity * *price), product->unit};
        const Json& subtotalField = BodyReader::field(item, "subtotal");
        if (!subtotalField.is_null()) {
            const auto subtotal = BodyReader::number(subtotalField);
            // For 3 × 3.33 the subtotal is 9.99: a client's 10.00 is within a cent and passes,
            // 10.01 is refused. The tiny extra in kCent keeps binary rounding from refusing a
            // difference of exactly one cent.
            if (!subtotal || std::abs(*subtotal - line.subtotal) > kCent)
                errors.add(field("subtotal"), "小计与数量、单价不符");
        }
        // The client may name another unit for the line; without one the product's own unit stays.
        const std::string unitName = BodyReader::text(BodyReader::field(item, "unit_name"));
        if (!unitName.empty())
            line.unitName = unitName;
        lines.push_back(std::move(line));
    }
    return lines;
}
} // namespace

PurchaseBook::PurchaseBook(Database& db, std::vector<std::int64_t> visibleWarehouses)
    : m_db(db)
    , m_scope(std::move(visibleWarehouses)) {}

bool PurchaseBook::isStatus(const std::string& status) {
    return *statusText(status) != '\0';
}

// Returns the requested page together with the number of matching orders over all pages.
std::pair<Json, std::int64_t> PurchaseBook::list(const ListQuery& query, const Filter& filter) const {
    const std::vector<std::int64_t> warehouses = m_scope.narrowedTo(filter.warehouseId);
    // No visible warehouse matches the request, so the answer is an empty page rather than an
    // error.
    if (warehouses.empty())
        return {Json::array(), 0};
    std::string where = "WHERE pu.warehouse_id IN (" + SqlValues::placeholders(warehouses.size()) + ") ";
    // Values are bound by position: warehouses, status, pattern, then limit and offset. Conditions
    // have to be added to `where` in that same order.
    std::vector<SqlValue> params(warehouses.begin(), warehouses.end());
    if (!filter.status.empty()) {
        where += "AND pu.status = ? ";
        params.emplace_back(filter.status);
    }
    if (!query.search.empty()) {
        // The pattern is used twice but bound once, so it needs an explicit number. Two warehouses
        // and a status take 1 to 3, the pattern becomes ?4, and LIMIT and OFFSET get 5 and 6.
        std::string n = std::to_string(params.size() + 1);
        n.insert(n.begin(), '?');
        where += "AND (pu.order_no LIKE " + n + " ESCAPE '\\' OR s.name LIKE " + n + " ESCAPE '\\') ";
        params.emplace_back(query.likePattern());
    }
    return m_db.run([&](Database& db) {
        // The suppliers join is needed here because the search condition names s.name.
        auto count = db.prepare(
            "SELECT COUNT(*) FROM purchases pu JOIN suppliers s ON s.id = pu.supplier_id " + where);
        count.bindAll(params);
        const std::int64_t total = count.step() ? count.integer(0) : 0;
        // The id settles the order of purchases created at the same time, so they do not change
        // places between pages.
        auto st = db.prepare(std::string("SELECT ") + kColumns + where +
                             "ORDER BY pu.created_at DESC, pu.id DESC LIMIT ? OFFSET ?");
        auto pageParams = params;
        pageParams.emplace_back(std::int64_t{query.perPage});
        pageParams.emplace_back(query.offset());
        st.bindAll(pageParams);
        Json rows = Json::array();
        while (st.step())
            rows.push_back(purchaseFromRow(st));
        return std::make_pair(std::move(rows), total);
    });
}

Json PurchaseBook::detail(std::int64_t id) const {
    return m_db.run([&](Database& db) {
        // Has to come first: the head query below filters by id alone and its step() result is not
        // checked, so it relies on this call having refused missing or hidden orders.
        m_scope.requireRow(db, "purchases", id, kNotFound);
        auto head = db.prepare(std::string("SELECT ") + kColumns + "WHERE pu.id = ?");
        head.bind(1, id);
        head.step();
        Json purchase = purchaseFromRow(head);
        auto st = db.prepare("SELECT id, product_id, quantity, unit_price, subtotal, unit_name FROM "
                             "purchase_items WHERE purchase_id = ? ORDER BY id");
        st.bind(1, id);
        Json items = Json::array();
        while (st.step()) {
            const auto product = ProductBrief::find(db, st.integer(1));
            Json line = Json::object();
            line["id"] = st.integer(0);
            line["product_id"] = st.integer(1);
            // A line whose product no longer exists is still shown, with an empty name and a null
            // product.
            line["product_name"] = product ? product->name : "";
            line["product"] = product ? product->json : Json();
            line["quantity"] = SqlValues::quantity(st.real(2));
            line["unit_price"] = st.real(3);
            line["subtotal"] = round2(st.real(4));
            line["unit_name"] = st.text(5);
            items.push_back(std::move(line));
        }
        purchase["items"] = std::move(items);
        return purchase;
    });
}

// Without a stored order for the key, collects errors in two stages and reports them together.
Json PurchaseBook::create(const Json& body, const std::optional<CreationKey>& key) const {
    // A repeat is answered before the body is judged again: the order exists.
    const CreationKeys keys("purchase_keys", "purchase_id");
    if (const auto earlier = keys.earlier(m_db, key))
        return detail(*earlier);
    ValidationErrors errors;
    const auto warehouseId = BodyReader::id(BodyReader::field(body, "warehouse_id"));
    if (!warehouseId)
        errors.add("warehouse_id", "请选择入库仓库");
    else if (!m_scope.contains(*warehouseId))
        errors.add("warehouse_id", "仓库不存在或不属于当前门店");
    const Json& supplierField = BodyReader::field(body, "supplier_id");
    const auto supplierId = BodyReader::id(supplierField);
    if (supplierField.is_null())
        errors.add("supplier_id", "请选择供应商");
    const Json& items = BodyReader::field(body, "items");
    if (!items.is_array() || items.empty())
        errors.add("items", "请至少添加一个商品");
    else if (items.size() > kMaxLines)
        errors.add("items", "商品行过多");
    const std::string notes = BodyReader::text(BodyReader::field(body, "notes"));
    if (notes.size() > kMaxNotesBytes)
        errors.add("notes", "备注过长");
    const Json& totalField = BodyReader::field(body, "total_amount");
    const auto total = BodyReader::number(totalField);
    // The client's total is optional and serves as a cross-check; the stored amount is the sum
    // computed below.
    if (!totalField.is_null() && !total)
        errors.add("total_amount", "采购金额必须是数字");

    const std::int64_t id = keys.createOnce(m_db, key, [&](Database& tx) {
        if (!supplierField.is_null()) {
            auto supplier = tx.prepare("SELECT 1 FROM suppliers WHERE id = ?");
            // A supplier_id that is present but unreadable is looked up as 0, so it ends in the
            // same error as an unknown supplier.
            supplier.bind(1, supplierId.value_or(0));
            if (!supplier.step())
                errors.add("supplier_id", "供应商不存在");
        }
        std::vector<Line> lines;
        // Same limits as the checks above: a missing, empty or oversized list already has its
        // error and is not read line by line.
        if (items.is_array() && !items.empty() && items.size() <= kMaxLines)
            lines = readLines(tx, items, errors);
        double sum = 0;
        for (const Line& line : lines)
            sum += line.subtotal;
        sum = round2(sum);
        // Compared only when every line was accepted; otherwise the sum is short and a second,
        // misleading error would be added.
        if (total && lines.size() == items.size() && std::abs(*total - sum) > kCent)
            errors.add("total_amount", "采购金额与明细合计不符");
        // Must precede the inserts: it stops on errors from both stages, and the warehouse and
        // supplier ids are dereferenced right after it.
        errors.throwIfAny();

        // A new order starts as pending with nothing paid, so purchaseFromRow shows no debt for it
        // yet.
        tx.execute("INSERT INTO purchases (order_no, warehouse_id, supplier_id, status, total_amount, "
                   "paid_amount, notes, created_at) VALUES (?, ?, ?, 'pending', ?, 0, ?, ?)",
                   {ServiceClock::nextNumber(tx, "purchases", "CG"), *warehouseId, *supplierId, sum,
                    notes.empty() ? SqlValue(nullptr) : SqlValue(notes), ServiceClock::localTime()});
        // Kept before the lines are inserted, since those inserts change the last insert id.
        const std::int64_t purchaseId = tx.lastInsertId();
        for (const Line& line : lines)
            tx.execute(
                "INSERT INTO purchase_items (purchase_id, product_id, quantity, unit_price, subtotal, "
                "unit_name) VALUES (?, ?, ?, ?, ?, ?)",
                {purchaseId, line.productId, line.quantity, line.unitPrice, line.subtotal, line.unitName});
        return purchaseId;
    });
    return detail(id);
}

#include "document_index.h"

#include "adjust_book.h"
#include "api_error.h"
#include "database.h"
#include "list_query.h"
#include "pick_book.h"
#include "receipt_book.h"
#include "replenish_book.h"
#include "sql_values.h"
#include "stock_count_book.h"

#include <cmath>

namespace {
struct Kind {
    const char* type;
    const char* typeName;
    // SELECT of (id, no, created_at, status, amount or NULL, party, warehouse_id) from one table.
    const char* select;
};

const std::vector<Kind> kKinds{
    {"receipt", "验收单",
     "SELECT r.id, r.receipt_no, r.created_at, r.status, (SELECT COALESCE(SUM(i.expected_qty * "
     "i.unit_price), 0) "
     "FROM receipt_items i WHERE i.receipt_id = r.id), r.supplier_name, r.warehouse_id FROM receipts r"},
    {"pick", "拣货单",
     "SELECT p.id, p.pick_no, p.created_at, p.status, NULL, p.customer_name, p.warehouse_id FROM picks p"},
    {"replenish", "补货申请",
     "SELECT r.id, r.request_no, r.created_at, r.status, (SELECT COALESCE(SUM(i.request_qty * i.cost_price), "
     "0) FROM replenish_items i WHERE i.replenish_id = r.id), NULL, r.warehouse_id FROM replenishes r"},
    {"adjust", "报损/出入库",
     "SELECT a.id, a.adjust_no, a.created_at, a.status, (SELECT COALESCE(SUM(i.quantity * i.cost_price), 0) "
     "FROM "
     "adjust_items i WHERE i.adjust_id = a.id), a.reason, a.warehouse_id FROM adjusts a"},
    {"check", "盘点单",
     "SELECT t.id, t.check_no, t.created_at, t.status, NULL, t.name, t.warehouse_id FROM stock_counts t"},
};

const char* statusText(const std::string& status) {
    static const std::vector<std::pair<const char*, const char*>> texts{
        {"draft", "草稿"},       {"receiving", "验收中"},   {"pending", "待处理"},   {"picking", "拣货中"},
        {"submitted", "已提交"}, {"completed", "已完成"},   {"confirmed", "已确认"}, {"rejected", "已驳回"},
        {"approved", "已通过"},  {"converted", "已转采购"},
    };
    for (const auto& [code, text] : texts)
        if (status == code)
            return text;
    return "";
}
} // namespace

DocumentIndex::DocumentIndex(Database& db, std::vector<std::int64_t> visibleWarehouses)
    : m_db(db)
    , m_visible(std::move(visibleWarehouses)) {}

Json DocumentIndex::list(const std::string& type, const ListQuery& query) const {
    std::string unionSql;
    std::vector<SqlValue> params;
    for (const Kind& kind : kKinds) {
        if (!type.empty() && type != kind.type)
            continue;
        if (!unionSql.empty())
            unionSql += " UNION ALL ";
        // Both texts are this file's constants, never request data.
        unionSql +=
            std::string("SELECT '") + kind.type + "', '" + kind.typeName + "', * FROM (" + kind.select + ")";
    }
    Json rows = Json::array();
    std::int64_t total = 0;
    if (unionSql.empty() || m_visible.empty()) {
        Json data = Json::object();
        data["items"] = std::move(rows);
        data["total"] = total;
        return data;
    }
    // Columns of the union: type, type_name, id, no, created_at, status, amount, party, warehouse_id.
    std::string where = " WHERE d.warehouse_id IN (" + SqlValues::placeholders(m_visible.size()) + ")";
    params.assign(m_visible.begin(), m_visible.end());
    if (!query.search.empty()) {
        const std::string n = "?" + std::to_string(params.size() + 1);
        where += " AND (d.no LIKE " + n + " ESCAPE '\\' OR d.party LIKE " + n + " ESCAPE '\\')";
        params.emplace_back(query.likePattern());
    }
    return m_db.run([&](Database& db) {
        // The union's columns are named after the first SELECT; rename them once.
        const std::string named = "WITH docs(type, type_name, id, no, created_at, status, amount, party, "
                                  "warehouse_id) AS (" +
                                  unionSql + ") ";
        auto count = db.prepare(named + "SELECT COUNT(*) FROM docs d" + where);
        count.bindAll(params);
        Json data = Json::object();
        const std::int64_t all = count.step() ? count.integer(0) : 0;
        auto st = db.prepare(named +
                             "SELECT d.type, d.type_name, d.id, d.no, d.created_at, d.status, d.amount "
                             "FROM docs d" +
                             where + " ORDER BY d.created_at DESC, d.id DESC LIMIT ? OFFSET ?");
        auto pageParams = params;
        pageParams.emplace_back(std::int64_t{query.perPage});
        pageParams.emplace_back(query.offset());
        st.bindAll(pageParams);
        Json items = Json::array();
        while (st.step()) {
            Json row = Json::object();
            row["type"] = st.text(0);
            row["type_name"] = st.text(1);
            row["id"] = st.integer(2);
            row["no"] = st.text(3);
            row["created_at"] = st.text(4);
            row["status"] = st.text(5);
            row["status_text"] = statusText(st.text(5));
            if (!st.isNull(6))
                row["amount"] = std::round(st.real(6) * 100.0) / 100.0;
            items.push_back(std::move(row));
        }
        data["items"] = std::move(items);
        data["current_page"] = query.page;
        data["last_page"] = all == 0 ? 1 : (all + query.perPage - 1) / query.perPage;
        data["total"] = all;
        return data;
    });
}

Json DocumentIndex::detail(const std::string& type, std::int64_t id) const {
    Json document;
    if (type == "receipt") {
        document = ReceiptBook(m_db, m_visible).detail(id);
    } else if (type == "pick") {
        document = PickBook(m_db, m_visible).detail(id);
        // The centre's completion row reads a pick order's time under this name.
        document["picked_at"] = document["completed_at"];
    } else if (type == "replenish") {
        document = ReplenishBook(m_db, m_visible).detail(id);
    } else if (type == "adjust") {
        document = AdjustBook(m_db, m_visible).detail(id);
    } else if (type == "check") {
        StockCountBook counts(m_db);
        if (!counts.find(id, m_visible))
            throw ApiError::notFound("盘点单不存在或已被删除");
        document = counts.detail(id)["check"];
    } else {
        throw ApiError::notFound("单据类型不存在");
    }
    // The documents centre shows the warehouse by name from this object.
    document["warehouse"] = Json{{"id", document["warehouse_id"]}, {"name", document["warehouse_name"]}};
    return document;
}

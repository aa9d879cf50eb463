/*
 * Reads categories and suppliers from the database and returns them as JSON. Categories come
 * whole, suppliers page by page with the total beside the rows, so that the caller can work out
 * the paging. No warehouse scope is applied to either.
 */
#include "reference_lists.h"

#include "database.h"
#include "list_query.h"
#include "sql_values.h"

ReferenceLists::ReferenceLists(Database& db)
    : m_db(db) {}

// Categories with equal sort values fall back to id order. The rows form a flat list; parent_id,
// which may be null, carries the tree.
Json ReferenceLists::categories() const {
    return m_db.run([](Database& db) {
        Json rows = Json::array();
        auto st = db.prepare("SELECT id, parent_id, code, name, sort FROM categories ORDER BY sort, id");
        while (st.step())
            rows.push_back(Json{{"id", st.integer(0)},
                                {"parent_id", SqlValues::integer(st, 1)},
                                {"code", st.text(2)},
                                {"name", st.text(3)},
                                {"sort", st.integer(4)}});
        return rows;
    });
}

std::pair<Json, std::int64_t> ReferenceLists::suppliers(const ListQuery& query) const {
    // The always-true condition lets the search be appended with AND, or left out, without
    // changing the rest.
    std::string where = "WHERE 1 = 1 ";
    std::vector<SqlValue> params;
    if (!query.search.empty()) {
        where += "AND (code LIKE ?1 ESCAPE '\\' OR name LIKE ?1 ESCAPE '\\' OR contact LIKE ?1 ESCAPE '\\') ";
        // One value serves all three comparisons because they share the numbered marker ?1.
        params.emplace_back(query.likePattern());
    }
    return m_db.run([&](Database& db) {
        auto count = db.prepare("SELECT COUNT(*) FROM suppliers " + where);
        count.bindAll(params);
        const std::int64_t total = count.step() ? count.integer(0) : 0;
        // The page markers follow the search value: ?2 and ?3 with a search, ?1 and ?2 without.
        const std::string n = std::to_string(params.size() + 1);
        auto st =
            db.prepare("SELECT id, code, name, contact, phone, address FROM suppliers " + where +
                       "ORDER BY code, id LIMIT ?" + n + " OFFSET ?" + std::to_string(params.size() + 2));
        auto pageParams = params;
        pageParams.emplace_back(std::int64_t{query.perPage});
        pageParams.emplace_back(query.offset());
        st.bindAll(pageParams);
        Json rows = Json::array();
        while (st.step())
            rows.push_back(Json{{"id", st.integer(0)},
                                {"code", st.text(1)},
                                {"name", st.text(2)},
                                {"contact", SqlValues::text(st, 3)},
                                {"phone", SqlValues::text(st, 4)},
                                {"address", SqlValues::text(st, 5)}});
        return std::make_pair(std::move(rows), total);
    });
}

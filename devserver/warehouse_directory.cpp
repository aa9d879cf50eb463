/*
 * Decides which warehouses a store can see and describes them for display. A warehouse is visible
 * when its status is 1 and it belongs either to no store or to the given one. That condition is
 * written out in both visibleIds and list, so a change to one must be made in the other, or the
 * listed warehouses and the accepted ids would differ.
 */
#include "warehouse_directory.h"

#include "database.h"

#include <algorithm>

namespace {
const char* typeName(const std::string& type) {
    if (type == "central")
        return "总仓";
    if (type == "store")
        return "门店仓";
    if (type == "defect")
        return "残次品仓";
    // An unknown type gets a general label instead of failing.
    return "其他";
}
} // namespace

WarehouseDirectory::WarehouseDirectory(Database& db)
    : m_db(db) {}

std::vector<std::int64_t> WarehouseDirectory::visibleIds(std::int64_t storeId) const {
    return m_db.run([&](Database& db) {
        std::vector<std::int64_t> ids;
        auto st =
            db.prepare("SELECT id FROM warehouses WHERE status = 1 AND (store_id IS NULL OR store_id = ?) "
                       "ORDER BY id");
        st.bind(1, storeId);
        while (st.step())
            ids.push_back(st.integer(0));
        return ids;
    });
}

bool WarehouseDirectory::isVisible(std::int64_t storeId, std::int64_t warehouseId) const {
    // Goes through visibleIds, so disabled warehouses count as not visible, even the store's own.
    const auto ids = visibleIds(storeId);
    return std::find(ids.begin(), ids.end(), warehouseId) != ids.end();
}

Json WarehouseDirectory::list(std::int64_t storeId) const {
    return m_db.run([&](Database& db) {
        Json rows = Json::array();
        // The LEFT JOIN keeps shared warehouses, which have no store; their store_id and
        // store_name become null.
        auto st =
            db.prepare("SELECT w.id, w.code, w.name, w.type, w.store_id, s.name, w.address, w.manager, "
                       "w.is_default, w.status FROM warehouses w LEFT JOIN stores s ON s.id = w.store_id "
                       "WHERE w.status = 1 AND (w.store_id IS NULL OR w.store_id = ?) ORDER BY w.id");
        st.bind(1, storeId);
        while (st.step()) {
            Json w = Json::object();
            w["id"] = st.integer(0);
            w["code"] = st.text(1);
            w["name"] = st.text(2);
            w["type"] = st.text(3);
            w["type_name"] = typeName(st.text(3));
            w["store_id"] = st.isNull(4) ? Json() : Json(st.integer(4));
            w["store_name"] = st.isNull(5) ? Json() : Json(st.text(5));
            w["address"] = st.isNull(6) ? Json() : Json(st.text(6));
            w["manager"] = st.isNull(7) ? Json() : Json(st.text(7));
            w["is_default"] = st.integer(8) != 0;
            // True in every row here, since the query admits only status 1.
            w["status"] = st.integer(9) != 0;
            rows.push_back(std::move(w));
        }
        return rows;
    });
}

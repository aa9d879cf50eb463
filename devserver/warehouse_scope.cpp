/*
 * Holds a fixed list of warehouse ids and measures requests and table rows against it.
 */
#include "warehouse_scope.h"

#include "api_error.h"
#include "database.h"

#include <algorithm>

WarehouseScope::WarehouseScope(std::vector<std::int64_t> visible)
    : m_visible(std::move(visible)) {}

bool WarehouseScope::contains(std::int64_t warehouseId) const {
    return std::find(m_visible.begin(), m_visible.end(), warehouseId) != m_visible.end();
}

std::vector<std::int64_t> WarehouseScope::narrowedTo(std::optional<std::int64_t> warehouseId) const {
    if (!warehouseId)
        return m_visible;
    if (!contains(*warehouseId))
        throw ApiError::validation("warehouse_id", "仓库不存在或不属于当前门店");
    return {*warehouseId};
}

void WarehouseScope::requireRow(Database& db, const std::string& table, std::int64_t id,
                                const std::string& notFound) const {
    // A table name cannot be bound as a parameter, so it is joined into the text.
    auto st = db.prepare("SELECT warehouse_id FROM " + table + " WHERE id = ?");
    st.bind(1, id);
    // A missing row and one in another warehouse raise the same error, so the reply does not
    // reveal which it was.
    if (!st.step() || !contains(st.integer(0)))
        throw ApiError::notFound(notFound);
}

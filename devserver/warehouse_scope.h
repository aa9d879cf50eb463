#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Database;

// The warehouses a caller's store may see, and the two checks every document
// book makes with them.
class WarehouseScope {
public:
    explicit WarehouseScope(std::vector<std::int64_t> visible);

    const std::vector<std::int64_t>& visible() const { return m_visible; }
    bool contains(std::int64_t warehouseId) const;
    // Every visible warehouse, or only the one asked for; a warehouse the
    // store may not see is a 422 on "warehouse_id".
    std::vector<std::int64_t> narrowedTo(std::optional<std::int64_t> warehouseId) const;
    // A 404 saying `notFound` unless row `id` of `table` lies in a visible
    // warehouse. `table` is one of the service's own table names, never input.
    void requireRow(Database& db, const std::string& table, std::int64_t id,
                    const std::string& notFound) const;

private:
    std::vector<std::int64_t> m_visible;
};

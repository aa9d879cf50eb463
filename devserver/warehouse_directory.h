#pragma once

#include "json.h"

#include <cstdint>
#include <vector>

class Database;

// Warehouses as a store sees them: its own plus the enterprise's shared ones
// (the central and the defect warehouse).
class WarehouseDirectory {
public:
    explicit WarehouseDirectory(Database& db);

    std::vector<std::int64_t> visibleIds(std::int64_t storeId) const;
    bool isVisible(std::int64_t storeId, std::int64_t warehouseId) const;
    Json list(std::int64_t storeId) const;

private:
    Database& m_db;
};

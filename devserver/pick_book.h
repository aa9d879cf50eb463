#pragma once

#include "json.h"
#include "warehouse_scope.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Database;

// Pick orders (拣货单) generated from confirmed sales and cloud orders. Worked
// on while "pending" or "picking"; completing issues the picked goods from
// stock and closes the order.
class PickBook {
public:
    PickBook(Database& db, std::vector<std::int64_t> visibleWarehouses);

    Json list(std::optional<std::int64_t> warehouseId, const std::string& status) const;
    Json detail(std::int64_t id) const;
    // What a scanned code means for the order: the line it belongs to and how
    // much of it is still to pick. Changes nothing.
    Json scan(std::int64_t id, std::int64_t storeId, const Json& body) const;
    Json savePicked(std::int64_t id, const Json& body) const;
    Json complete(std::int64_t id) const;

private:
    void requireVisible(Database& db, std::int64_t id) const;

    Database& m_db;
    WarehouseScope m_scope;
};

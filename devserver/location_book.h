#pragma once

#include "json.h"
#include "warehouse_scope.h"

#include <cstdint>
#include <optional>
#include <vector>

class Database;

// Storage locations (shelf positions) of the warehouses a store may see. A
// location's number is unique within its warehouse; the barcode stuck on the
// shelf is unique everywhere, since a scan names no warehouse.
class LocationBook {
public:
    LocationBook(Database& db, std::vector<std::int64_t> visibleWarehouses);

    Json list(std::optional<std::int64_t> warehouseId) const;
    // Creates the location, or updates the one the body's "id" names.
    Json save(const Json& body) const;
    // The location bound to `barcode`, under "location".
    Json scan(const std::string& barcode) const;

private:
    Json find(Database& db, std::int64_t id) const;

    Database& m_db;
    WarehouseScope m_scope;
};

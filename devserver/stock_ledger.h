#pragma once

#include "json.h"

#include <cstdint>
#include <optional>
#include <vector>

class Database;
class ListQuery;

// Stock rows, one per product and warehouse, with their batches.
class StockLedger {
public:
    explicit StockLedger(Database& db);

    struct Filter {
        std::vector<std::int64_t> warehouseIds; // the warehouses the caller may see (or the one chosen)
        std::optional<std::int64_t> productId;
    };

    std::pair<Json, std::int64_t> list(const ListQuery& query, const Filter& filter) const;

private:
    Database& m_db;
};

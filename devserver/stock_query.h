#pragma once

#include "json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Database;

// The terminal's stock lookups: products by keyword with their stock and
// safety stock, one product's stock per warehouse and batch, and batches close
// to or past their expiry date.
class StockQuery {
public:
    StockQuery(Database& db, std::vector<std::int64_t> warehouses);

    Json search(const std::string& keyword, bool belowSafety) const;
    Json detail(std::int64_t productId) const;
    Json expiring(int days) const;

private:
    Database& m_db;
    std::vector<std::int64_t> m_warehouses;
};

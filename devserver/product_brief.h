#pragma once

#include "json.h"

#include <cstdint>
#include <optional>

class Database;

// The product as document lines carry it: enough to name, count and book it.
struct ProductBrief {
    std::int64_t id = 0;
    std::string name;
    std::string unit;
    double costPrice = 0;
    int shelfLifeDays = 0; // 0: no expiry tracking
    Json json;             // {"id", "name", "product_code", "sku", "barcode", "unit", "spec", "box_inner"}

    // Inside Database::run or a transaction.
    static std::optional<ProductBrief> find(Database& db, std::int64_t productId);
};

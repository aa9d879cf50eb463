#pragma once

#include "creation_key.h"
#include "json.h"
#include "warehouse_scope.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Database;

// Stock adjustments: damage-out and other goods out, gifts, samples and other
// goods in. A document is created as "draft"; confirming it moves the stock,
// once.
class AdjustBook {
public:
    AdjustBook(Database& db, std::vector<std::int64_t> visibleWarehouses);

    Json list(std::optional<std::int64_t> warehouseId) const;
    // With a key the store has used before, gives the document that key made
    // instead of making another.
    Json create(const Json& body, const std::optional<CreationKey>& key = std::nullopt) const;
    Json confirm(std::int64_t id) const;
    Json detail(std::int64_t id) const;

    // Goods go out for these types and come in for the others.
    static bool isOutbound(const std::string& type);

private:
    void requireVisible(Database& db, std::int64_t id) const;

    Database& m_db;
    WarehouseScope m_scope;
};

#pragma once

#include "creation_key.h"
#include "json.h"
#include "warehouse_scope.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Database;
class ListQuery;

// Purchase orders (采购单) of the warehouses a store may see. A terminal
// creates them as "pending" (waiting for the goods); the later states are the
// office's and come with the demo data.
class PurchaseBook {
public:
    PurchaseBook(Database& db, std::vector<std::int64_t> visibleWarehouses);

    struct Filter {
        std::optional<std::int64_t> warehouseId;
        std::string status; // empty: every status
    };

    // One page, newest first; the search covers the order number and the supplier's name.
    std::pair<Json, std::int64_t> list(const ListQuery& query, const Filter& filter) const;
    // The order with its lines.
    Json detail(std::int64_t id) const;
    // With a key the store has used before, gives the order that key made
    // instead of making another.
    Json create(const Json& body, const std::optional<CreationKey>& key) const;

    static bool isStatus(const std::string& status);

private:
    Database& m_db;
    WarehouseScope m_scope;
};

#pragma once

#include "json.h"
#include "warehouse_scope.h"

#include <cstdint>
#include <optional>
#include <vector>

class Database;

// Replenishment requests sent from a warehouse: which products, how many.
// The back office reviews a request ("submitted" → "approved" or "rejected")
// and turns an approved one into a purchase order ("converted"); here a
// request is only made, listed and read.
class ReplenishBook {
public:
    ReplenishBook(Database& db, std::vector<std::int64_t> visibleWarehouses);

    Json list(std::optional<std::int64_t> warehouseId) const;
    // The stock of a product in a warehouse, its safety stock and the
    // quantity worth asking for.
    Json suggest(std::optional<std::int64_t> productId, std::optional<std::int64_t> variantId,
                 std::optional<std::int64_t> warehouseId) const;
    Json create(const Json& body) const;
    Json detail(std::int64_t id) const;

    // Nothing while the stock is at or above the safety stock; below it,
    // enough to bring the stock up to twice the safety stock, so that one
    // delivery lasts longer than the lead time of the next.
    static double suggestion(double stock, double safety);

private:
    Database& m_db;
    WarehouseScope m_scope;
};

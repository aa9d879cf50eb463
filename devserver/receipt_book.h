#pragma once

#include "json.h"
#include "warehouse_scope.h"

#include <cstdint>
#include <vector>

class Database;

// Goods receiving: arrived source documents (purchase, transfer and cloud
// orders) waiting for a receipt, and the receipts (验收单) made from them.
// A receipt is edited while "draft" or "receiving"; completing books the
// received goods into stock, rejecting closes it without stock.
class ReceiptBook {
public:
    ReceiptBook(Database& db, std::vector<std::int64_t> visibleWarehouses);

    Json receipts(std::optional<std::int64_t> warehouseId, int page, int perPage) const;
    Json pendingSources(std::optional<std::int64_t> warehouseId) const;
    Json create(const Json& body) const;
    Json detail(std::int64_t id) const;
    Json updateItems(std::int64_t id, const Json& body) const;
    Json complete(std::int64_t id) const;
    Json reject(std::int64_t id, const Json& body) const;

private:
    void requireVisible(Database& db, std::int64_t id) const;

    Database& m_db;
    WarehouseScope m_scope;
};

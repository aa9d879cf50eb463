#pragma once

#include <cstdint>
#include <string>

class Database;

// Books goods into and out of a warehouse, keeping the stock row and its
// batches in step. Inside a transaction of the document that moves them.
class StockMovement {
public:
    struct Batch {
        std::string batchNo; // empty: no batch
        std::string productionDate;
        std::string expiryDate;
    };

    static double available(Database& db, std::int64_t warehouseId, std::int64_t productId);
    static void receive(Database& db, std::int64_t warehouseId, std::int64_t productId, double quantity,
                        const Batch& batch = {});
    // Takes from the batches that expire first, as a picker is told to.
    static void issue(Database& db, std::int64_t warehouseId, std::int64_t productId, double quantity);
};

#pragma once

#include <cstdint>

class Database;

// Demo warehouse documents on top of the core seed: arrivals waiting for a
// receipt, receipts in every state, pick orders (one overdue), count tasks and
// a short adjustment history. Deterministic, drawn from the seeded stock.
class SeedDocuments {
public:
    static void seed(Database& db);
    // `count` pending pick orders in `warehouseId`, "JH-BULK-00001" on, the
    // k-th with one line of the bulk product "BULK-k" (SeedData::seedBulkStock
    // makes them) asking 1 to 3 of it, never more than it holds. Orders an
    // earlier start made are not made again.
    static void seedBulkPicks(Database& db, std::int64_t warehouseId, int count);
    // `count` receipts being received in `warehouseId`, "JS-BULK-00001" on,
    // the k-th with one line of "BULK-k" whose received quantity (1 to 3) is
    // filled in already, so completing it books at once. Receipts an earlier
    // start made are not made again.
    static void seedBulkReceipts(Database& db, std::int64_t warehouseId, int count);
};

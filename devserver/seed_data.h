#pragma once

#include "schema_migrations.h"

#include <cstdint>

class Database;

// Inserts the deterministic demo data. Called by SchemaMigrations inside the
// step's transaction; later steps add their own seed functions here.
class SeedData {
public:
    // Enterprise, stores, the demo account, warehouses, suppliers, categories,
    // products with variants, stock per warehouse and batches with expiry dates.
    static void seedCore(Database& db, const SeedOptions& options);

    // Adds `count` plain products (codes "BULK-00001" on) that warehouse
    // `warehouseId` holds in stock, for lists longer than one page. Products
    // added by an earlier run are not added again.
    static void seedBulkStock(Database& db, std::int64_t warehouseId, int count);
};

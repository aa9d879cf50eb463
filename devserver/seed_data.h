#pragma once

#include "schema_migrations.h"

class Database;

// Inserts the deterministic demo data. Called by SchemaMigrations inside the
// step's transaction; later steps add their own seed functions here.
class SeedData {
public:
    // Enterprise, stores, the demo account, warehouses, suppliers, categories,
    // products with variants, stock per warehouse and batches with expiry dates.
    static void seedCore(Database& db, const SeedOptions& options);
};

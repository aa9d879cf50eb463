#pragma once

class Database;

// Demo replenishment requests: one per review state, for the store
// warehouses and the central one, drawn from the products each holds below
// its safety stock. Deterministic.
class SeedReplenish {
public:
    static void seed(Database& db);
};

#pragma once

class Database;

// Demo warehouse documents on top of the core seed: arrivals waiting for a
// receipt, receipts in every state, pick orders (one overdue), count tasks and
// a short adjustment history. Deterministic, drawn from the seeded stock.
class SeedDocuments {
public:
    static void seed(Database& db);
};

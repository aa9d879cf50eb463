#pragma once

class Database;

// About sixty purchase orders of the last three months from every supplier,
// most into the central warehouse: the newest drafts and orders waiting for
// their goods, older ones approved, received or completed (some not paid in
// full), a few cancelled. Each line is a product of the order's supplier at
// its cost price. Deterministic.
class SeedPurchases {
public:
    static constexpr int kOrders = 60;

    static void seed(Database& db);
};

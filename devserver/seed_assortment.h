#pragma once

class Database;

// The wider assortment of a chain's head office: four more suppliers and
// thousands of generated products (names combined from brands, goods and pack
// sizes, valid EAN-13 codes) across the categories, with stock in the central
// and the store warehouses, so the product and stock lists run to many pages.
// Deterministic; the hand-written demo catalogue is left as it is.
class SeedAssortment {
public:
    static constexpr int kProducts = 3000;

    static void seed(Database& db);
};

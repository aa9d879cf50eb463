#pragma once

class Database;

// Demo shelf positions in every warehouse: two aisles of shelves with three
// levels each, a few with a remark name; the barcode on each shelf is the
// warehouse code and the number ("CK101-A-01-02").
class SeedLocations {
public:
    static void seed(Database& db);
};

/*
 * Gives every warehouse already in the database the same twelve positions, two aisles of two
 * shelves with three levels, so the warehouses have to be seeded first.
 */
#include "seed_locations.h"

#include "database.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {
// Remark names of the first shelf of each aisle.
const char* const kAisleNames[] = {"饮料区", "日化区"};
constexpr int kShelves = 2;
constexpr int kLevels = 3;

std::string twoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}
} // namespace

void SeedLocations::seed(Database& db) {
    // Collected in full first, so the SELECT has run to its end before the first INSERT.
    std::vector<std::pair<std::int64_t, std::string>> warehouses;
    auto st = db.prepare("SELECT id, code FROM warehouses ORDER BY id");
    while (st.step())
        warehouses.emplace_back(st.integer(0), st.text(1));
    for (const auto& [warehouseId, warehouseCode] : warehouses) {
        for (int aisle = 0; aisle < 2; ++aisle) {
            const std::string zone(1, static_cast<char>('A' + aisle));
            for (int shelf = 1; shelf <= kShelves; ++shelf)
                for (int level = 1; level <= kLevels; ++level) {
                    // Aisle 1, shelf 2, level 3 gives "B-02-03".
                    const std::string code = zone + "-" + twoDigits(shelf) + "-" + twoDigits(level);
                    // Only the lowest level of shelf 1 has a remark, the rest store NULL.
                    // kAisleNames needs an entry for each aisle the loop visits.
                    const SqlValue name = shelf == 1 && level == 1 ? SqlValue(std::string(kAisleNames[aisle]))
                                                                   : SqlValue(nullptr);
                    db.execute(
                        "INSERT INTO locations (warehouse_id, code, barcode, name) VALUES (?, ?, ?, ?)",
                        {warehouseId, code, warehouseCode + "-" + code, name});
                }
        }
    }
}

/*
 * Writes the demo purchase orders from the active products that have a supplier. Products are
 * grouped by supplier first; each order then picks a supplier, a warehouse and a status, builds
 * its lines in memory to get the total, and stores the header before the lines that refer to it.
 * One generator with a fixed seed feeds every choice, so adding, removing or moving a draw changes
 * all the data after it. Dates count back from the time of seeding.
 */
#include "seed_purchases.h"

#include "database.h"
#include "deterministic_random.h"
#include "service_clock.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {
constexpr std::int64_t kMinutesPerDay = 24 * 60;

struct Product {
    std::int64_t id;
    double costPrice;
    std::string unit;
};

double round2(double value) {
    return std::round(value * 100.0) / 100.0;
}

// What happened to an order of this age: the newest are still being written
// or waiting for their goods, the oldest are done.
const char* statusFor(int ageDays, int newest, DeterministicRandom& rng) {
    // The four newest orders skip the draw: 0 and 2 are drafts, 1 and 3 pending.
    if (newest < 4)
        return newest % 2 == 0 ? "draft" : "pending";
    const int roll = rng.between(1, 100);
    // The limits are cumulative: 45% pending, 40% approved, 7% draft, 8% cancelled.
    if (ageDays < 10)
        return roll <= 45 ? "pending" : roll <= 85 ? "approved" : roll <= 92 ? "draft" : "cancelled";
    return roll <= 55 ? "completed" : roll <= 85 ? "received" : roll <= 93 ? "cancelled" : "approved";
}

// Paid so far: nothing before the goods are in; received and completed
// orders are mostly settled, some only in part.
double paidFor(const std::string& status, double total, DeterministicRandom& rng) {
    if (status != "received" && status != "completed")
        return 0;
    if (rng.chance(status == "completed" ? 70 : 40))
        return total;
    // Zero to eight tenths of the total: 250.00 with a draw of 3 gives 75.00.
    return round2(total * rng.between(0, 8) / 10.0);
}

const char* const kNotes[] = {
    "", "", "", "月度常规备货", "促销活动备货", "供应商年底返利批次", "门店补货汇总"};
} // namespace

void SeedPurchases::seed(Database& db) {
    std::map<std::int64_t, std::vector<Product>> bySupplier;
    {
        auto st = db.prepare("SELECT id, supplier_id, cost_price, unit FROM products WHERE status = 1 AND "
                             "supplier_id IS NOT NULL "
                             "ORDER BY id");
        while (st.step())
            bySupplier[st.integer(1)].push_back({st.integer(0), st.real(2), st.text(3)});
    }
    std::vector<std::int64_t> suppliers;
    for (const auto& [id, products] : bySupplier)
        suppliers.push_back(id);
    // Without suppliers the draw of an index below would have an empty range.
    if (suppliers.empty())
        return;

    DeterministicRandom rng(20261217);
    auto head =
        db.prepare("INSERT INTO purchases (order_no, warehouse_id, supplier_id, status, total_amount, "
                   "paid_amount, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    auto line = db.prepare("INSERT INTO purchase_items (purchase_id, product_id, quantity, unit_price, "
                           "subtotal, unit_name) VALUES (?, ?, ?, ?, ?, ?)");
    for (int n = 1; n <= kOrders; ++n) {
        // Counts down from 59 to 0. Orders lie 36 hours apart and the random shift is at most 20,
        // so a later order never gets an earlier time.
        const int newest = kOrders - n;
        // Oldest first, so ids and numbers follow the dates as they do for new orders.
        const std::int64_t minutesAgo = newest * 36 * 60 + rng.between(0, 20 * 60) + (newest == 0 ? 45 : 0);
        // Whole days, rounded down: the order with newest 6 is always 9 days old, the one with
        // newest 7 always 10.
        const int ageDays = static_cast<int>(minutesAgo / kMinutesPerDay);
        const std::int64_t supplierId =
            suppliers[static_cast<std::size_t>(rng.between(0, int(suppliers.size()) - 1))];
        // The id comes from the map's own keys, so this adds no entry, and the product pointers
        // kept in the lines stay valid.
        const std::vector<Product>& offer = bySupplier[supplierId];
        const std::int64_t warehouseId = rng.chance(60) ? 1 : rng.between(2, 4);
        const std::string status = statusFor(ageDays, newest, rng);

        struct Line {
            const Product* product;
            double quantity;
            double subtotal;
        };
        std::vector<Line> lines;
        const int count = rng.between(1, 6);
        double total = 0;
        for (int i = 0; i < count; ++i) {
            // The same product may be drawn twice and then has two lines.
            const Product& p = offer[static_cast<std::size_t>(rng.between(0, int(offer.size()) - 1))];
            const double quantity = double(rng.between(1, 12) * 5);
            const double subtotal = round2(quantity * p.costPrice);
            lines.push_back({&p, quantity, subtotal});
            total += subtotal;
        }
        total = round2(total);

        char number[32];
        std::snprintf(number, sizeof number, "-%04d", n);
        const char* note = kNotes[rng.between(0, int(std::size(kNotes)) - 1)];
        head.reset();
        head.bindAll({"CG" + ServiceClock::compactDate(minutesAgo) + number, warehouseId, supplierId, status,
                      total, paidFor(status, total, rng),
                      *note ? SqlValue(std::string(note)) : SqlValue(nullptr),
                      ServiceClock::localTime(minutesAgo)})
            .step();
        // Read before the lines are inserted, as each of those inserts changes the last id.
        const std::int64_t purchaseId = db.lastInsertId();
        for (const Line& l : lines) {
            line.reset();
            line.bindAll({purchaseId, l.product->id, l.quantity, l.product->costPrice, l.subtotal,
                          l.product->unit})
                .step();
        }
    }
}

/*
 * Stores five fixed replenishment requests, each with lines for products whose stock in its
 * warehouse is below the alert quantity. Products, stock and warehouses must exist before it runs,
 * because the lines are computed from them.
 */
#include "seed_replenish.h"

#include "database.h"
#include "replenish_book.h"
#include "service_clock.h"

#include <cstdio>
#include <string>

namespace {
constexpr std::int64_t kMinutesPerDay = 24 * 60;

struct Request {
    int running;
    std::int64_t warehouseId;
    const char* status;
    std::int64_t minutesAgo;
    int lines;
    // Skips this many short products first, so requests of one warehouse differ.
    int skip;
};

// The date in the number is that of the request, not of the seeding, so it agrees with created_at.
std::string requestNo(std::int64_t minutesAgo, int running) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "-%04d", running);
    return "BH" + ServiceClock::compactDate(minutesAgo) + tail;
}

void seedRequest(Database& db, const Request& r) {
    db.execute("INSERT INTO replenishes (request_no, warehouse_id, status, created_at) VALUES (?, ?, ?, ?)",
               {requestNo(r.minutesAgo, r.running), r.warehouseId, std::string(r.status),
                ServiceClock::localTime(r.minutesAgo)});
    const std::int64_t id = db.lastInsertId();
    // The LEFT JOIN keeps products without a stock row in this warehouse; they count as 0. The
    // fixed order by id makes LIMIT and OFFSET pick the same products each time.
    auto st =
        db.prepare("SELECT p.id, p.cost_price, COALESCE(s.quantity, 0), p.alert_quantity FROM products p "
                   "LEFT JOIN stock s ON s.product_id = p.id AND s.warehouse_id = ? "
                   "WHERE COALESCE(s.quantity, 0) < p.alert_quantity ORDER BY p.id LIMIT ? OFFSET ?");
    st.bindAll({r.warehouseId, std::int64_t{r.lines}, std::int64_t{r.skip}});
    while (st.step()) {
        const double stock = st.real(2);
        const double safety = st.real(3);
        // Stored twice below: as the suggestion and as the quantity asked for.
        const double suggest = ReplenishBook::suggestion(stock, safety);
        db.execute(
            "INSERT INTO replenish_items (replenish_id, product_id, request_qty, cost_price, stock_qty, "
            "safety_qty, suggest_qty) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {id, st.integer(0), suggest, st.real(1), stock, safety, suggest});
    }
}
} // namespace

void SeedReplenish::seed(Database& db) {
    seedRequest(db, {1, 2, "submitted", 90, 3, 0});
    // Skips the three products of request 1 and takes the next two; request 3 skips those five.
    // With too few short products a request gets fewer lines, or none.
    seedRequest(db, {2, 2, "approved", 2 * kMinutesPerDay, 2, 3});
    seedRequest(db, {3, 2, "converted", 6 * kMinutesPerDay, 4, 5});
    seedRequest(db, {4, 3, "rejected", 4 * kMinutesPerDay, 2, 0});
    seedRequest(db, {5, 1, "submitted", 30, 3, 0});
}

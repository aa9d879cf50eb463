/*
 * Changes stock through two tables: a total per warehouse and product, and the batches that make
 * up some or all of it. Goods received without full batch data raise the total alone, so the
 * batches may add up to less than the stock row.
 */
#include "stock_movement.h"

#include "database.h"
#include "service_clock.h"

#include <algorithm>

// Locked goods are subtracted, and a product with no stock row counts as 0.
double StockMovement::available(Database& db, std::int64_t warehouseId, std::int64_t productId) {
    auto st =
        db.prepare("SELECT quantity - locked_quantity FROM stock WHERE warehouse_id = ? AND product_id = ?");
    st.bindAll({warehouseId, productId});
    return st.step() ? st.real(0) : 0.0;
}

void StockMovement::receive(Database& db, std::int64_t warehouseId, std::int64_t productId, double quantity,
                            const Batch& batch) {
    db.execute(
        "INSERT INTO stock (warehouse_id, product_id, quantity, updated_at) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (warehouse_id, product_id) DO UPDATE SET quantity = quantity + excluded.quantity, "
        "updated_at = excluded.updated_at",
        {warehouseId, productId, quantity, ServiceClock::localTime()});
    if (batch.batchNo.empty() || batch.productionDate.empty() || batch.expiryDate.empty())
        return;
    // A batch number already on record gains the quantity but keeps its first production and
    // expiry dates.
    db.execute(
        "INSERT INTO batches (warehouse_id, product_id, batch_no, production_date, expiry_date, quantity) "
        "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (warehouse_id, product_id, batch_no) DO UPDATE SET "
        "quantity = quantity + excluded.quantity",
        {warehouseId, productId, batch.batchNo, batch.productionDate, batch.expiryDate, quantity});
}

void StockMovement::issue(Database& db, std::int64_t warehouseId, std::int64_t productId, double quantity) {
    db.execute(
        "UPDATE stock SET quantity = quantity - ?, updated_at = ? WHERE warehouse_id = ? AND product_id = ?",
        {quantity, ServiceClock::localTime(), warehouseId, productId});
    // Batches of 3 and 5 with 6 to issue give 3 and 3, leaving 0 and 2. If the batches run out
    // first, the remainder is taken from the stock row alone.
    double left = quantity;
    auto batches =
        db.prepare("SELECT id, quantity FROM batches WHERE warehouse_id = ? AND product_id = ? AND "
                   "quantity > 0 ORDER BY expiry_date, id");
    batches.bindAll({warehouseId, productId});
    // Collected first and written afterwards, so the updates do not alter rows the SELECT is still
    // walking through.
    std::vector<std::pair<std::int64_t, double>> taken;
    while (left > 0 && batches.step()) {
        const double take = std::min(left, batches.real(1));
        taken.emplace_back(batches.integer(0), take);
        left -= take;
    }
    for (const auto& [id, take] : taken)
        db.execute("UPDATE batches SET quantity = quantity - ? WHERE id = ?", {take, id});
}

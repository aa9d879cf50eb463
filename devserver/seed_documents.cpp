/*
 * Writes demo documents on top of existing products and stock: expected arrivals, receipts made
 * from some of them, pick orders, count tasks and adjustments. The main entry point hands small
 * records to helpers, which insert a header row, take its id and add the lines. Times are given in
 * minutes before now, so a larger number is earlier. The helpers share one random sequence, which
 * ties their contents to the order of the calls. Two further entry points add numbered picks and
 * receipts without random draws. Stock is read here but not changed.
 */
#include "seed_documents.h"

#include "database.h"
#include "deterministic_random.h"
#include "seed_clock.h"
#include "service_clock.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr std::int64_t kMinutesPerDay = 24 * 60;

struct StockedProduct {
    std::int64_t id;
    double quantity;
    double costPrice;
    int shelfLifeDays;
};

// The running number comes from the caller and is not checked against the database, so callers
// must keep it distinct within a prefix and day. Running number 31 ends the text with "-0031".
std::string number(const char* prefix, std::int64_t minutesAgo, int running) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "-%04d", running);
    return prefix + ServiceClock::compactDate(minutesAgo) + tail;
}

// Products a warehouse holds at least `atLeast` of, in id order.
std::vector<StockedProduct> stocked(Database& db, std::int64_t warehouseId, double atLeast) {
    // Products without a stock row in this warehouse drop out through the join; an atLeast of 0
    // still lets rows with zero quantity in.
    auto st =
        db.prepare("SELECT p.id, st.quantity, p.cost_price, COALESCE(p.shelf_life_days, 0) FROM stock st "
                   "JOIN products p ON p.id = st.product_id WHERE st.warehouse_id = ? AND st.quantity >= ? "
                   "ORDER BY p.id");
    st.bindAll({warehouseId, atLeast});
    std::vector<StockedProduct> rows;
    while (st.step())
        rows.push_back({st.integer(0), st.real(1), st.real(2), static_cast<int>(st.integer(3))});
    return rows;
}

// `count` different products picked from `from` by the random sequence.
std::vector<StockedProduct> choose(const std::vector<StockedProduct>& from, int count,
                                   DeterministicRandom& rng) {
    std::vector<StockedProduct> chosen;
    std::vector<bool> taken(from.size(), false);
    // A repeated index is drawn again, so the number of draws can exceed count. The second
    // condition ends the loop once the list is used up: 5 wanted from 3 gives all 3, and an empty
    // list gives none without drawing.
    while (static_cast<int>(chosen.size()) < count && chosen.size() < from.size()) {
        const auto i = static_cast<std::size_t>(rng.between(0, static_cast<int>(from.size()) - 1));
        if (taken[i])
            continue;
        taken[i] = true;
        chosen.push_back(from[i]);
    }
    return chosen;
}

struct Source {
    const char* type;
    const char* prefix;
    int running;
    std::int64_t warehouseId;
    const char* supplier;
    std::int64_t arrivedMinutesAgo;
    int lines;
};

std::int64_t seedSource(Database& db, const Source& s, DeterministicRandom& rng) {
    // The source number carries a day two days before the arrival, as if the order had been placed
    // then: arrival 95 minutes ago dates the number 2975 minutes back.
    db.execute(
        "INSERT INTO receipt_sources (source_type, source_no, warehouse_id, supplier_name, arrived_at) "
        "VALUES (?, ?, ?, ?, ?)",
        {std::string(s.type), number(s.prefix, s.arrivedMinutesAgo + 2 * kMinutesPerDay, s.running),
         s.warehouseId, s.supplier ? SqlValue(std::string(s.supplier)) : SqlValue(nullptr),
         ServiceClock::localTime(s.arrivedMinutesAgo)});
    const std::int64_t id = db.lastInsertId();
    // Lines come from products with a stock row in warehouse 1, whichever warehouse receives the
    // goods, and zero stock is accepted. Quantities are multiples of 6 from 12 to 72.
    for (const StockedProduct& p : choose(stocked(db, 1, 0), s.lines, rng))
        db.execute("INSERT INTO receipt_source_items (source_id, product_id, quantity, unit_price) VALUES "
                   "(?, ?, ?, ?)",
                   {id, p.id, double(rng.between(2, 12) * 6), p.costPrice});
    return id;
}

// A receipt made from `sourceId`; `received` fills the lines as a clerk would.
void seedReceipt(Database& db, std::int64_t sourceId, int running, const char* status,
                 std::int64_t minutesAgo, bool received, const SeedClock& clock, DeterministicRandom& rng) {
    // Copies the header from the source row, so warehouse, supplier and source number agree in
    // both. A completed receipt is booked 90 minutes after its creation, 1700 minutes ago becoming
    // 1610, so minutesAgo must be at least 90 for that status.
    db.execute(
        "INSERT INTO receipts (receipt_no, warehouse_id, source_type, source_id, source_no, supplier_name, "
        "status, created_at, received_at) SELECT ?, warehouse_id, source_type, id, source_no, supplier_name, "
        "?, ?, ? FROM receipt_sources WHERE id = ?",
        {number("YS", minutesAgo, running), std::string(status), ServiceClock::localTime(minutesAgo),
         std::string(status) == "completed" ? SqlValue(ServiceClock::localTime(minutesAgo - 90))
                                            : SqlValue(nullptr),
         sourceId});
    const std::int64_t receiptId = db.lastInsertId();
    // Links the source back to its receipt; sources that seedReceipt is not called for keep
    // receipt_id unset and so count as waiting.
    db.execute("UPDATE receipt_sources SET receipt_id = ? WHERE id = ?", {receiptId, sourceId});
    auto lines =
        db.prepare("SELECT i.product_id, i.quantity, i.unit_price, COALESCE(p.shelf_life_days, 0) FROM "
                   "receipt_source_items i JOIN products p ON p.id = i.product_id WHERE i.source_id = ? "
                   "ORDER BY i.id");
    lines.bind(1, sourceId);
    int index = 0;
    while (lines.step()) {
        // The second line, index 1, ends up two short when goods are received. Source quantities
        // start at 12, so it stays at 10 or more.
        const double expected = lines.real(1);
        // One line arrives short, as happens.
        const double got = !received ? 0 : (index == 1 ? expected - 2 : expected);
        const int shelfLife = static_cast<int>(lines.integer(3));
        // Decides batch number, production date and expiry date together: a line has all three or
        // none.
        const bool batch = received && shelfLife > 0;
        // Drawn for lines without a batch too, so each line uses one draw and the sequence does
        // not depend on shelf life.
        const int producedDaysAgo = rng.between(3, 20);
        db.execute(
            "INSERT INTO receipt_items (receipt_id, product_id, expected_qty, received_qty, unit_price, "
            "batch_no, production_date, expiry_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {receiptId, lines.integer(0), expected, got, lines.real(2),
             batch ? SqlValue("P" + clock.compactDate(-producedDaysAgo) + "-01") : SqlValue(nullptr),
             batch ? SqlValue(clock.date(-producedDaysAgo)) : SqlValue(nullptr),
             batch ? SqlValue(clock.date(shelfLife - producedDaysAgo)) : SqlValue(nullptr)});
        ++index;
    }
}

struct Pick {
    int running;
    std::int64_t warehouseId;
    const char* sourceNo;
    const char* customer;
    const char* status;
    std::int64_t minutesAgo;
    int lines;
};

void seedPick(Database& db, const Pick& p, DeterministicRandom& rng) {
    const bool completed = std::string(p.status) == "completed";
    db.execute("INSERT INTO picks (pick_no, warehouse_id, source_no, customer_name, status, created_at, "
               "completed_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
               {number("JH", p.minutesAgo, p.running), p.warehouseId, std::string(p.sourceNo),
                std::string(p.customer), std::string(p.status), ServiceClock::localTime(p.minutesAgo),
                completed ? SqlValue(ServiceClock::localTime(p.minutesAgo - 40)) : SqlValue(nullptr)});
    const std::int64_t pickId = db.lastInsertId();
    int index = 0;
    // Asking for at least 12 in stock leaves room for the 1 to 6 pieces a line requires.
    for (const StockedProduct& s : choose(stocked(db, p.warehouseId, 12), p.lines, rng)) {
        const double required = rng.between(1, 6);
        double picked = 0;
        // In a completed order each line is picked in full. In one being picked the first line is
        // done, the second has one piece and the rest have none; a pending order has nothing
        // picked.
        if (completed)
            picked = required;
        else if (std::string(p.status) == "picking" && index == 0)
            picked = required;
        else if (std::string(p.status) == "picking" && index == 1)
            picked = 1;
        std::string batchNo;
        std::string expiry;
        // Suggests the batch that expires first. The dates are year-month-day text, so sorting
        // them as text sorts them by time. A product without batches leaves both strings empty,
        // which are stored as NULL.
        auto batch =
            db.prepare("SELECT batch_no, expiry_date FROM batches WHERE warehouse_id = ? AND product_id = ? "
                       "AND quantity > 0 ORDER BY expiry_date LIMIT 1");
        batch.bindAll({p.warehouseId, s.id});
        if (batch.step()) {
            batchNo = batch.text(0);
            expiry = batch.text(1);
        }
        db.execute(
            "INSERT INTO pick_items (pick_id, product_id, required_qty, picked_qty, batch_no, expiry_date) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            {pickId, s.id, required, picked, batchNo.empty() ? SqlValue(nullptr) : SqlValue(batchNo),
             expiry.empty() ? SqlValue(nullptr) : SqlValue(expiry)});
        ++index;
    }
}

struct CountTask {
    int running;
    const char* name;
    std::int64_t warehouseId;
    const char* status;
    const char* checkMode;
    const char* countMode;
    std::int64_t minutesAgo;
    int categoryId; // 0: the whole warehouse
};

void seedCountTask(Database& db, const CountTask& t, DeterministicRandom& rng) {
    const bool submitted = std::string(t.status) == "submitted";
    db.execute(
        "INSERT INTO stock_counts (check_no, name, warehouse_id, status, check_mode, count_mode, by_batch, "
        "created_by, created_at, submitted_at) VALUES (?, ?, ?, ?, ?, ?, 0, 1, ?, ?)",
        {number("PD", t.minutesAgo, t.running), std::string(t.name), t.warehouseId, std::string(t.status),
         std::string(t.checkMode), std::string(t.countMode), ServiceClock::localTime(t.minutesAgo),
         submitted ? SqlValue(ServiceClock::localTime(t.minutesAgo - 180)) : SqlValue(nullptr)});
    const std::int64_t taskId = db.lastInsertId();
    auto st =
        db.prepare("SELECT st.product_id, st.quantity FROM stock st JOIN products p ON p.id = st.product_id "
                   "WHERE st.warehouse_id = ? AND (? = 0 OR p.category_id = ?) ORDER BY p.category_id, p.id");
    // The category is bound twice: 0 makes the first test true for every row, so the whole
    // warehouse is listed, while 3 leaves only products of category 3.
    st.bindAll({t.warehouseId, std::int64_t{t.categoryId}, std::int64_t{t.categoryId}});
    while (st.step()) {
        const double book = st.real(1);
        SqlValue actual = nullptr;
        // A task not yet submitted keeps NULL, which is different from a counted 0. Submitted
        // lines mostly repeat the book quantity; the others differ by -3 to 2 and stop at zero, so
        // a book quantity of 1 with -3 gives 0.
        if (submitted)
            actual = rng.chance(85) ? book : std::max(0.0, book + rng.between(-3, 2));
        db.execute("INSERT INTO stock_count_items (stock_count_id, product_id, system_qty, actual_qty) "
                   "VALUES (?, ?, ?, ?)",
                   {taskId, st.integer(0), book, actual});
    }
}

void seedAdjust(Database& db, int running, std::int64_t warehouseId, const char* type, const char* prefix,
                const char* reason, std::int64_t minutesAgo, DeterministicRandom& rng) {
    db.execute("INSERT INTO adjusts (adjust_no, warehouse_id, adjust_type, reason, status, created_at, "
               "confirmed_at) "
               "VALUES (?, ?, ?, ?, 'confirmed', ?, ?)",
               {number(prefix, minutesAgo, running), warehouseId, std::string(type),
                reason ? SqlValue(std::string(reason)) : SqlValue(nullptr),
                ServiceClock::localTime(minutesAgo), ServiceClock::localTime(minutesAgo - 2)});
    const std::int64_t id = db.lastInsertId();
    // Products need at least 5 in stock and a line takes at most 4, so an adjustment stays below
    // the quantity held.
    for (const StockedProduct& p : choose(stocked(db, warehouseId, 5), rng.between(1, 3), rng))
        db.execute(
            "INSERT INTO adjust_items (adjust_id, product_id, quantity, cost_price) VALUES (?, ?, ?, ?)",
            {id, p.id, double(rng.between(1, 4)), p.costPrice});
}
} // namespace

void SeedDocuments::seed(Database& db) {
    // Expects the rows of SeedData::seedCore, since the helpers pick from its stock and batches. A
    // new call between the ones below shifts the random sequence and changes the lines of the
    // documents after it.
    const SeedClock clock;
    DeterministicRandom rng(20240617);

    // Arrivals still waiting for a receipt.
    seedSource(db, {"purchase", "CG", 31, 1, "嘉兴禾田粮油有限公司", 95, 5}, rng);
    seedSource(db, {"purchase", "CG", 32, 2, "苏州清泉饮品有限公司", 50, 4}, rng);
    seedSource(db, {"transfer", "DB", 8, 2, "总仓", 30, 3}, rng);
    seedSource(db, {"cloud", "YS", 105, 1, "云市场·杭州城东配送中心", 15, 3}, rng);

    // Receipts: one being checked, one just made, one booked yesterday.
    const std::int64_t checking =
        seedSource(db, {"purchase", "CG", 28, 1, "浙江丰联食品有限公司", 300, 4}, rng);
    // A receipt needs a smaller number of minutes than its source, or it would be created before
    // the goods arrive. Here 300 and 240 put it one hour after arrival.
    seedReceipt(db, checking, 1, "receiving", 240, true, clock, rng);
    const std::int64_t fresh = seedSource(db, {"transfer", "DB", 6, 2, "总仓", 120, 3}, rng);
    seedReceipt(db, fresh, 2, "draft", 100, false, clock, rng);
    const std::int64_t booked =
        seedSource(db, {"purchase", "CG", 25, 1, "绍兴牧歌乳业有限公司", 1800, 3}, rng);
    seedReceipt(db, booked, 3, "completed", 1700, true, clock, rng);

    // Pick orders: one waiting for over two hours, so it shows as overdue.
    seedPick(db, {1, 1, "XS20240001", "杭州鲜丰社区超市（文一店）", "pending", 150, 4}, rng);
    seedPick(db, {2, 2, "YS-DD-88213", "张女士（云市场订单）", "pending", 20, 2}, rng);
    seedPick(db, {3, 1, "XS20240002", "滨江区阳光幼儿园食堂", "picking", 45, 3}, rng);
    seedPick(db, {4, 1, "XS20239987", "西湖区老年活动中心", "completed", 1500, 3}, rng);

    // Count tasks: a store's monthly full count, a blind spot check of drinks, one handed in last week.
    seedCountTask(db, {1, "人民路店门店仓月度盘点", 2, "pending", "full", "open", 60 * 26, 0}, rng);
    seedCountTask(db, {2, "总仓酒水饮料抽盘（盲盘）", 1, "pending", "partial", "blind", 60 * 5, 3}, rng);
    seedCountTask(db, {3, "滨江店门店仓周盘", 3, "submitted", "full", "open", 7 * kMinutesPerDay, 0}, rng);

    // Adjustment history.
    seedAdjust(db, 1, 2, "damage", "BS", "搬运破损", 3 * kMinutesPerDay, rng);
    seedAdjust(db, 2, 1, "gift", "ZP", nullptr, 2 * kMinutesPerDay, rng);
}

void SeedDocuments::seedBulkPicks(Database& db, std::int64_t warehouseId, int count) {
    const std::string created = ServiceClock::localTime(30);
    auto pick = db.prepare("INSERT OR IGNORE INTO picks (pick_no, warehouse_id, source_no, customer_name, "
                           "status, created_at) VALUES (?, ?, ?, '批量演示客户', 'pending', ?)");
    // Pick k takes product BULK-k, so SeedData::seedBulkStock must have run for this warehouse;
    // without stock the SELECT finds nothing and the pick has no line. MIN keeps the requirement
    // within stock: pick 41 asks for 3, but that product is seeded with 2, so 2 is stored.
    auto line =
        db.prepare("INSERT INTO pick_items (pick_id, product_id, required_qty, picked_qty) SELECT ?, p.id, "
                   "MIN(?, st.quantity), 0 FROM products p JOIN stock st ON st.product_id = p.id AND "
                   "st.warehouse_id = ? "
                   "WHERE p.product_code = ? AND st.quantity > 0");
    for (int k = 1; k <= count; ++k) {
        char number[16];
        std::snprintf(number, sizeof number, "%05d", k);
        pick.reset();
        pick.bindAll(
                {std::string("JH-BULK-") + number, warehouseId, std::string("BULK-SO-") + number, created})
            .step();
        // No change means the pick exists from an earlier run. Going on would add a line under
        // whatever id was inserted last, not under this pick.
        if (db.changes() == 0)
            continue;
        line.reset();
        line.bindAll({db.lastInsertId(), double(1 + k % 3), warehouseId, std::string("BULK-") + number})
            .step();
    }
}

void SeedDocuments::seedBulkReceipts(Database& db, std::int64_t warehouseId, int count) {
    const std::string created = ServiceClock::localTime(30);
    auto receipt =
        db.prepare("INSERT OR IGNORE INTO receipts (receipt_no, warehouse_id, source_type, source_no, "
                   "supplier_name, status, created_at) VALUES (?, ?, 'other', ?, '批量演示供应商', "
                   "'receiving', ?)");
    // Looks only at products, so the warehouse needs no stock of them, and takes the unit price
    // from the product's cost price.
    auto line = db.prepare("INSERT INTO receipt_items (receipt_id, product_id, expected_qty, received_qty, "
                           "unit_price) SELECT ?, id, ?, ?, cost_price FROM products WHERE product_code = ?");
    for (int k = 1; k <= count; ++k) {
        char number[16];
        std::snprintf(number, sizeof number, "%05d", k);
        receipt.reset();
        receipt
            .bindAll(
                {std::string("JS-BULK-") + number, warehouseId, std::string("BULK-PO-") + number, created})
            .step();
        if (db.changes() == 0)
            continue;
        // Gives 2, 3, 1 in turn. It is bound as both expected and received quantity, so these
        // receipts are fully counted while still in receiving status.
        const double quantity = double(1 + k % 3);
        line.reset();
        line.bindAll({db.lastInsertId(), quantity, quantity, std::string("BULK-") + number}).step();
    }
}

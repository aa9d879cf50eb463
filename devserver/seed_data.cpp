/*
 * Fills a database in three passes: the organisation with its user and warehouses, then the
 * catalogue, then stock and batches. Later passes use ids that earlier ones wrote, so the order
 * must stay. They work from one built catalogue, and the stock pass draws its quantities from a
 * single random sequence. A separate entry point adds plain numbered products with stock to one
 * warehouse, without random draws.
 */
#include "seed_data.h"

#include "barcode.h"
#include "database.h"
#include "deterministic_random.h"
#include "seed_catalog.h"
#include "seed_clock.h"

#include <algorithm>
#include <cstdio>

namespace {
// storeId is empty for a warehouse that belongs to no store, and is then written as NULL.
struct Warehouse {
    std::int64_t id;
    std::optional<std::int64_t> storeId;
    const char* code;
    const char* name;
    const char* type;
    const char* address;
    const char* manager;
    bool isDefault;
};

// The demo account works in the first two stores; the third exists so that a
// store outside the user's list can be tried.
const std::vector<Warehouse> kWarehouses{
    {1, std::nullopt, "CK001", "总仓", "central", "浙江省杭州市余杭区仓前街道物流大道 1 号", "何振宇", true},
    {2, 1, "CK101", "人民路店门店仓", "store", "浙江省杭州市上城区人民路 218 号", "林晓雯", false},
    {3, 2, "CK102", "滨江店门店仓", "store", "浙江省杭州市滨江区江南大道 1599 号", "赵一鸣", false},
    {4, 3, "CK103", "高新区店门店仓", "store", "浙江省杭州市西湖区文三路 90 号", "周敏", false},
    {5, std::nullopt, "CK900", "残次品仓", "defect", "浙江省杭州市余杭区仓前街道物流大道 1 号", "何振宇",
     false},
};

const std::vector<const char*> kPermissions{
    "stock.view",      "stock.count",      "stock.adjust",    "product.view",
    "product.edit",    "purchase.view",    "purchase.create", "receipt.operate",
    "picking.operate", "replenish.create", "location.manage", "document.view",
};

// Turns an empty string into NULL, so a product without cartons has no carton code or unit instead
// of blank text.
SqlValue opt(const std::string& s) {
    return s.empty() ? SqlValue(nullptr) : SqlValue(s);
}

// Ids are written out in the SQL, so later statements can name enterprise 1, user 1 and the stores
// directly.
void seedOrganisation(Database& db, const SeedOptions& options) {
    db.execute("INSERT INTO enterprises (id, name, industry) VALUES (1, '禾丰优选商贸有限公司', "
               "'food_beverage_grain')");
    db.execute("INSERT INTO enterprise_plugins (enterprise_id, plugin) VALUES (1, 'food_beverage_grain')");
    db.execute("INSERT INTO stores (id, enterprise_id, code, name, address, phone) VALUES "
               "(1, 1, 'MD001', '人民路店', '浙江省杭州市上城区人民路 218 号', '0571-8702 1188'),"
               "(2, 1, 'MD002', '滨江店', '浙江省杭州市滨江区江南大道 1599 号', '0571-8669 3021'),"
               "(3, 1, 'MD003', '高新区店', '浙江省杭州市西湖区文三路 90 号', '0571-8815 4470')");
    db.execute("INSERT INTO departments (id, name) VALUES (1, '仓储物流部'), (2, '门店运营部')");
    db.execute(
        "INSERT INTO users (id, enterprise_id, account, email, name, phone, avatar, position, department_id, "
        "password_hash) VALUES (1, 1, ?, ?, '林晓雯', '13900000001', NULL, '仓储主管', 1, ?)",
        {options.demoAccount, options.demoAccount + "@hefeng.example", options.demoPasswordHash});
    db.execute("INSERT INTO user_stores (user_id, store_id, sort) VALUES (1, 1, 0), (1, 2, 1)");
    for (const char* permission : kPermissions)
        db.execute("INSERT INTO user_permissions (user_id, permission) VALUES (1, ?)",
                   {std::string(permission)});
    for (const Warehouse& w : kWarehouses)
        db.execute("INSERT INTO warehouses (id, store_id, code, name, type, address, manager, is_default) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                   {w.id, w.storeId ? SqlValue(*w.storeId) : SqlValue(nullptr), std::string(w.code),
                    std::string(w.name), std::string(w.type), std::string(w.address), std::string(w.manager),
                    std::int64_t{w.isDefault ? 1 : 0}});
}

void seedCatalog(Database& db, const SeedCatalog& catalog, const SeedClock& clock) {
    for (const auto& s : catalog.suppliers)
        db.execute(
            "INSERT INTO suppliers (id, code, name, contact, phone, address) VALUES (?, ?, ?, ?, ?, ?)",
            {std::int64_t{s.id}, s.code, s.name, s.contact, s.phone, s.address});
    for (const auto& c : catalog.categories)
        db.execute("INSERT INTO categories (id, parent_id, code, name, sort) VALUES (?, NULL, ?, ?, ?)",
                   {std::int64_t{c.id}, c.code, c.name, std::int64_t{c.id}});
    for (const auto& u : catalog.units)
        db.execute("INSERT INTO units (name) VALUES (?)", {u});

    auto product = db.prepare("INSERT INTO products (id, store_id, category_id, supplier_id, product_code, "
                              "name, spec, unit, barcode, "
                              "box_barcode, box_unit, box_inner, cost_price, retail_price, alert_quantity, "
                              "shelf_life_days, desc_cn, "
                              "status, created_at, updated_at) VALUES (?, NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                              "?, ?, ?, ?, ?, NULL, 1, ?, ?)");
    auto variant = db.prepare("INSERT INTO product_variants (product_id, sku_code, name, barcode, "
                              "retail_price) VALUES (?, ?, ?, ?, ?)");
    for (const auto& p : catalog.products) {
        // Spreads creation days by id: product 1 is dated 399 days before the seeding day, product
        // 100 is 300 days before. Ids above 400 would fall after it.
        const std::string created = clock.timestamp(-400 + p.id, 9);
        product.reset();
        product
            .bindAll({std::int64_t{p.id}, std::int64_t{p.categoryId}, std::int64_t{p.supplierId}, p.code,
                      p.name, p.spec, p.unit, p.barcode, opt(p.boxBarcode), opt(p.boxUnit),
                      p.boxInner > 0 ? SqlValue(std::int64_t{p.boxInner}) : SqlValue(nullptr), p.costPrice,
                      p.retailPrice, p.alertQuantity,
                      p.shelfLifeDays > 0 ? SqlValue(std::int64_t{p.shelfLifeDays}) : SqlValue(nullptr),
                      created, created})
            .step();
        for (const auto& v : p.variants) {
            variant.reset();
            variant.bindAll({std::int64_t{p.id}, v.skuCode, v.name, v.barcode, v.retailPrice}).step();
        }
    }
}

// How much of a product a warehouse holds: the central warehouse carries nearly
// everything in cartons; store warehouses carry most products with some empty
// or below their alert quantity; the defect warehouse a few returns.
std::optional<int> stockQuantity(const Warehouse& w, const SeedCatalog::Product& p,
                                 DeterministicRandom& rng) {
    // An empty result means the warehouse gets no stock row at all, while 0 means a row with
    // nothing left. The type text picks the rule, and a type other than central or defect is
    // handled as a store.
    const int alert = static_cast<int>(p.alertQuantity);
    if (std::string(w.type) == "central") {
        if (rng.chance(4))
            return 0;
        // Products without cartons have boxInner 0 and count as cartons of one, which keeps the
        // loose range at 0 to 0. With 12 per carton the result is 3 to 40 full cartons plus up to
        // 11 loose, so 36 to 491.
        const int inner = std::max(1, p.boxInner);
        return rng.between(3, 40) * inner + rng.between(0, inner - 1);
    }
    if (std::string(w.type) == "defect")
        return rng.chance(5) ? std::optional<int>(rng.between(1, 5)) : std::nullopt;
    if (!rng.chance(75))
        return std::nullopt;
    // A roll up to 8 gives an empty shelf, 9 to 25 at most the alert quantity, the rest more than
    // that. With an alert quantity of 10 these are 0, 1 to 10 and 11 to 80.
    const int roll = rng.between(1, 100);
    if (roll <= 8)
        return 0;
    if (roll <= 25)
        return rng.between(1, alert);
    return rng.between(alert + 1, alert * 8);
}

void seedStock(Database& db, const SeedCatalog& catalog, const SeedClock& clock) {
    // One sequence with a fixed start serves the warehouses and products in turn. Adding a draw, a
    // warehouse or a product in the middle changes the values that come after it.
    DeterministicRandom rng(8675309);
    auto stock =
        db.prepare("INSERT INTO stock (warehouse_id, product_id, quantity, updated_at) VALUES (?, ?, ?, ?)");
    auto batch =
        db.prepare("INSERT INTO batches (warehouse_id, product_id, batch_no, production_date, expiry_date, "
                   "quantity) VALUES (?, ?, ?, ?, ?, ?)");
    for (const Warehouse& w : kWarehouses) {
        for (const auto& p : catalog.products) {
            const std::optional<int> quantity = stockQuantity(w, p, rng);
            if (!quantity)
                continue;
            stock.reset();
            stock
                .bindAll(
                    {w.id, std::int64_t{p.id}, double(*quantity), clock.timestamp(-rng.between(0, 20), 18)})
                .step();
            if (p.shelfLifeDays <= 0 || *quantity <= 0)
                continue;
            // One to three batches; a few expired, some expiring within a month.
            const int count = std::min(*quantity, rng.between(1, 3));
            int left = *quantity;
            for (int i = 0; i < count; ++i) {
                // The last batch takes whatever is left, so the batches add up to the stock
                // quantity. Ten pieces in three batches with draws 1 and 0: 10/3-1 = 2, then 8/2-0
                // = 4, then the last 4. As count is never above the quantity, each batch gets at
                // least one.
                const int qty = i == count - 1 ? left : std::max(1, left / (count - i) - rng.between(0, 2));
                left -= qty;
                const int roll = rng.between(1, 100);
                int expiresIn;
                // Capping by shelf life keeps the production day from falling after the seeding
                // day. With a shelf life of 15 days the last branch gives exactly 15, so that
                // batch is produced on the seeding day itself; with 180 days it gives 31 to 180.
                if (roll <= 8)
                    expiresIn = -rng.between(1, std::min(20, p.shelfLifeDays));
                else if (roll <= 22)
                    expiresIn = rng.between(1, std::min(30, p.shelfLifeDays));
                else
                    expiresIn = rng.between(std::min(31, p.shelfLifeDays), p.shelfLifeDays);
                const int producedOn = expiresIn - p.shelfLifeDays;
                char suffix[16];
                std::snprintf(suffix, sizeof suffix, "-%02d", i + 1);
                batch.reset();
                batch
                    .bindAll({w.id, std::int64_t{p.id}, "P" + clock.compactDate(producedOn) + suffix,
                              clock.date(producedOn), clock.date(expiresIn), double(qty)})
                    .step();
            }
        }
    }
}
} // namespace

void SeedData::seedCore(Database& db, const SeedOptions& options) {
    const SeedClock clock;
    const SeedCatalog catalog = SeedCatalog::build();
    seedOrganisation(db, options);
    seedCatalog(db, catalog, clock);
    seedStock(db, catalog, clock);
}

// Needs category 1 and supplier 1, which seedCore writes. Codes and quantities follow from the
// running number alone, so a second run meets the same codes and OR IGNORE skips the clashing
// rows.
void SeedData::seedBulkStock(Database& db, std::int64_t warehouseId, int count) {
    const SeedClock clock;
    const std::string created = clock.timestamp(-30, 9);
    auto product = db.prepare(
        "INSERT OR IGNORE INTO products (store_id, category_id, supplier_id, product_code, name, spec, unit, "
        "barcode, cost_price, retail_price, alert_quantity, status, created_at, updated_at) "
        "VALUES (NULL, 1, 1, ?, ?, '1件', '件', ?, 3.5, 5.9, 0, 1, ?, ?)");
    // Looks the product up by code, because an ignored insert yields no new id. A run for another
    // warehouse thus reuses the products and still adds stock rows.
    auto stock = db.prepare("INSERT OR IGNORE INTO stock (warehouse_id, product_id, quantity, updated_at) "
                            "SELECT ?, id, ?, ? FROM products WHERE product_code = ?");
    for (int i = 1; i <= count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%05d", i);
        // The first 12 digits of an EAN-13 code, 290000000001 for product 1; the thirteenth is the
        // check digit.
        char digits[16];
        // In-store numbers ("2" first): never a code of the demo catalogue.
        std::snprintf(digits, sizeof digits, "2900%08d", i);
        const std::string code = std::string("BULK-") + number;
        product.reset();
        product
            .bindAll({code, std::string("散装补货商品 ") + number, Barcode::ean13(digits), created, created})
            .step();
        stock.reset();
        // Quantities run from 1 to 40 and start over: number 39 gives 40, number 40 gives 1, and
        // none gives 0.
        stock.bindAll({warehouseId, double(1 + i % 40), created, code}).step();
    }
}

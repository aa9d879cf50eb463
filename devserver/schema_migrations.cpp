/*
 * Brings a database from the version it carries to the newest one by running numbered steps in
 * order. The step list pairs a version with a function that creates tables and, in all but step 3,
 * seeds demo rows. For each step, apply opens a transaction, compares the version stored in the
 * database with the step's, and either leaves or runs the step and stores its number. That number
 * is the only record of what was done, so a step already applied to a file is not run there again,
 * and a change to its SQL reaches only files that have not passed it.
 */
#include "schema_migrations.h"

#include "database.h"
#include "seed_assortment.h"
#include "seed_data.h"
#include "seed_documents.h"
#include "seed_locations.h"
#include "seed_purchases.h"
#include "seed_replenish.h"

#include <functional>
#include <vector>

namespace {
// One migration: run does the work, and version is the number the database carries afterwards.
struct Step {
    // Must rise along the list, starting above 0; a number not above the stored version makes
    // apply pass the step over.
    int version;
    // Gets the handle of the open transaction. The version is stored by apply, so a step leaves it
    // alone.
    std::function<void(Database&, const SeedOptions&)> run;
};

// Creates the organisation, account, product and stock tables that later steps refer to. The
// statements have no IF NOT EXISTS, so a second run on the same file would fail; the version check
// in apply keeps that from happening.
void createCoreTables(Database& db) {
    // SQLite lets NULLs repeat under UNIQUE, so many products can lack a barcode or box barcode.
    // Each barcode column is unique only within itself, so whoever inserts must keep product, box
    // and variant codes apart. NOCASE makes the accounts DEMO and demo the same. Stock holds one
    // row per warehouse and product, while batches may hold several for that pair, told apart by
    // batch_no.
    db.exec(R"sql(
CREATE TABLE enterprises (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    industry TEXT NOT NULL
);
CREATE TABLE enterprise_plugins (
    enterprise_id INTEGER NOT NULL REFERENCES enterprises(id),
    plugin TEXT NOT NULL,
    PRIMARY KEY (enterprise_id, plugin)
);
CREATE TABLE stores (
    id INTEGER PRIMARY KEY,
    enterprise_id INTEGER NOT NULL REFERENCES enterprises(id),
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    address TEXT,
    phone TEXT
);
CREATE TABLE departments (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL
);
CREATE TABLE users (
    id INTEGER PRIMARY KEY,
    enterprise_id INTEGER NOT NULL REFERENCES enterprises(id),
    account TEXT NOT NULL UNIQUE COLLATE NOCASE,
    email TEXT UNIQUE COLLATE NOCASE,
    name TEXT NOT NULL,
    phone TEXT,
    avatar TEXT,
    position TEXT,
    department_id INTEGER REFERENCES departments(id),
    password_hash TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE user_stores (
    user_id INTEGER NOT NULL REFERENCES users(id),
    store_id INTEGER NOT NULL REFERENCES stores(id),
    sort INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (user_id, store_id)
);
CREATE TABLE user_permissions (
    user_id INTEGER NOT NULL REFERENCES users(id),
    permission TEXT NOT NULL,
    PRIMARY KEY (user_id, permission)
);
CREATE TABLE api_tokens (
    id INTEGER PRIMARY KEY,
    token_hash TEXT NOT NULL UNIQUE,
    user_id INTEGER NOT NULL REFERENCES users(id),
    device_name TEXT,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL,
    renewable_until INTEGER NOT NULL,
    revoked_at INTEGER
);
CREATE TABLE warehouses (
    id INTEGER PRIMARY KEY,
    store_id INTEGER REFERENCES stores(id),
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    type TEXT NOT NULL,
    address TEXT,
    manager TEXT,
    is_default INTEGER NOT NULL DEFAULT 0,
    status INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE suppliers (
    id INTEGER PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    contact TEXT,
    phone TEXT,
    address TEXT
);
CREATE TABLE categories (
    id INTEGER PRIMARY KEY,
    parent_id INTEGER REFERENCES categories(id),
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    sort INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE units (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE
);
CREATE TABLE products (
    id INTEGER PRIMARY KEY,
    store_id INTEGER REFERENCES stores(id),
    category_id INTEGER REFERENCES categories(id),
    supplier_id INTEGER REFERENCES suppliers(id),
    product_code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    spec TEXT,
    unit TEXT NOT NULL,
    barcode TEXT UNIQUE,
    box_barcode TEXT UNIQUE,
    box_unit TEXT,
    box_inner INTEGER,
    cost_price REAL NOT NULL DEFAULT 0,
    retail_price REAL NOT NULL DEFAULT 0,
    alert_quantity REAL NOT NULL DEFAULT 0,
    shelf_life_days INTEGER,
    desc_cn TEXT,
    status INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX idx_products_category ON products(category_id);
CREATE TABLE product_variants (
    id INTEGER PRIMARY KEY,
    product_id INTEGER NOT NULL REFERENCES products(id),
    sku_code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    barcode TEXT NOT NULL UNIQUE,
    retail_price REAL
);
CREATE INDEX idx_variants_product ON product_variants(product_id);
CREATE TABLE stock (
    id INTEGER PRIMARY KEY,
    warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
    product_id INTEGER NOT NULL REFERENCES products(id),
    quantity REAL NOT NULL DEFAULT 0,
    locked_quantity REAL NOT NULL DEFAULT 0,
    updated_at TEXT NOT NULL,
    UNIQUE (warehouse_id, product_id)
);
CREATE INDEX idx_stock_product ON stock(product_id);
CREATE TABLE batches (
    id INTEGER PRIMARY KEY,
    warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
    product_id INTEGER NOT NULL REFERENCES products(id),
    batch_no TEXT NOT NULL,
    production_date TEXT NOT NULL,
    expiry_date TEXT NOT NULL,
    quantity REAL NOT NULL,
    UNIQUE (warehouse_id, product_id, batch_no)
);
CREATE INDEX idx_batches_expiry ON batches(expiry_date);
)sql");
}

// Warehouse documents the terminal works on: count tasks, arrivals and
// receipts, pick orders and stock adjustments.
void createDocumentTables(Database& db) {
    // A NULL actual_qty stays distinct from a counted 0, whereas received_qty and picked_qty start
    // at 0. receipt_sources.receipt_id is a plain integer; the declared foreign key runs the other
    // way, from receipts.source_id. Item rows have no uniqueness over document and product, so a
    // product may occur on several lines of one document.
    db.exec(R"sql(
CREATE TABLE stock_counts (
    id INTEGER PRIMARY KEY,
    check_no TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
    status TEXT NOT NULL,
    check_mode TEXT NOT NULL,
    count_mode TEXT NOT NULL,
    by_batch INTEGER NOT NULL DEFAULT 0,
    created_by INTEGER REFERENCES users(id),
    created_at TEXT NOT NULL,
    submitted_at TEXT
);
CREATE TABLE stock_count_items (
    id INTEGER PRIMARY KEY,
    stock_count_id INTEGER NOT NULL REFERENCES stock_counts(id),
    product_id INTEGER NOT NULL REFERENCES products(id),
    system_qty REAL NOT NULL,
    actual_qty REAL,
    counted_at TEXT
);
CREATE INDEX idx_count_items_task ON stock_count_items(stock_count_id);
CREATE TABLE receipt_sources (
    id INTEGER PRIMARY KEY,
    source_type TEXT NOT NULL,
    source_no TEXT NOT NULL UNIQUE,
    warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
    supplier_name TEXT,
    arrived_at TEXT NOT NULL,
    receipt_id INTEGER
);
CREATE TABLE receipt_source_items (
    id INTEGER PRIMARY KEY,
    source_id INTEGER NOT NULL REFERENCES receipt_sources(id),
    product_id INTEGER NOT NULL REFERENCES products(id),
    quantity REAL NOT NULL,
    unit_price REAL NOT NULL
);
CREATE TABLE receipts (
    id INTEGER PRIMARY KEY,
    receipt_no TEXT NOT NULL UNIQUE,
    warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
    source_type TEXT NOT NULL,
    source_id INTEGER REFERENCES receipt_sources(id),
    source_no TEXT,
    supplier_name TEXT,
    status TEXT NOT NULL,
    remark TEXT,
    created_at TEXT NOT NULL,
    received_at TEXT
);
CREATE TABLE receipt_items (
    id INTEGER PRIMARY KEY,
    receipt_id INTEGER NOT NULL REFERENCES receipts(id),
    product_id INTEGER NOT NULL REFERENCES products(id),
    expected_qty REAL NOT NULL,
    received_qty REAL NOT NULL DEFAULT 0,
    unit_price REAL NOT NULL DEFAULT 0,
    batch_no TEXT,
    production_date TEXT,
    expiry_date TEXT
);
CREATE INDEX idx_receipt_items_receipt ON receipt_items(receipt_id);
CREATE TABLE picks (
    id INTEGER PRIMARY KEY,
    pick_no TEXT NOT NULL UNIQUE,
    warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
    source_no TEXT,
    customer_name TEXT,
    status TEXT NOT NULL,
    created_at TEXT NOT NULL,
    completed_at TEXT
);
CREATE TABLE pick_items (
    id INTEGER PRIMARY KEY,
    pick_id INTEGER NOT NULL REFERENCES picks(id),
    product_id INTEGER NOT NULL REFERENCES products(id),
    required_qty REAL NOT NULL,
    picked_qty REAL NOT NULL DEFAULT 0,
    batch_no TEXT,
    expiry_date TEXT
);
CREATE INDEX idx_pick_items_pick ON pick_items(pick_id);
CREATE TABLE adjusts (
    id INTEGER PRIMARY KEY,
    adjust_no TEXT NOT NULL UNIQUE,
    warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
    adjust_type TEXT NOT NULL,
    reason TEXT,
    status TEXT NOT NULL,
    created_at TEXT NOT NULL,
    confirmed_at TEXT
);
CREATE TABLE adjust_items (
    id INTEGER PRIMARY KEY,
    adjust_id INTEGER NOT NULL REFERENCES adjusts(id),
    product_id INTEGER NOT NULL REFERENCES products(id),
    quantity REAL NOT NULL,
    cost_price REAL NOT NULL DEFAULT 0
);
)sql");
}

// The idempotency keys of adjustment creations, per store: a repeated key
// gives the document made the first time.
void createAdjustKeyTable(Database& db) {
    // Store and key together are the primary key: two stores may use the same key, but a second
    // insert for one store fails. adjust_id is required, so the document must be inserted first to
    // have an id to record.
    db.exec(R"sql(
CREATE TABLE adjust_keys (
    store_id INTEGER NOT NULL REFERENCES stores(id),
    idempotency_key TEXT NOT NULL,
    adjust_id INTEGER NOT NULL REFERENCES adjusts(id),
    PRIMARY KEY (store_id, idempotency_key)
);
)sql");
}

// Replenishment requests and their lines; a line keeps the stock figures
// it was asked from, for the reviewer.
void createReplenishTables(Database& db) {
    // The copied figures default to 0, so a line inserted without them reads as zero stock and
    // zero suggestion, not as unknown. request_qty has no default and must be given.
    db.exec(R"sql(
CREATE TABLE replenishes (
    id INTEGER PRIMARY KEY,
    request_no TEXT NOT NULL UNIQUE,
    warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
    status TEXT NOT NULL,
    created_at TEXT NOT NULL
);
CREATE INDEX idx_replenishes_warehouse ON replenishes(warehouse_id);
CREATE TABLE replenish_items (
    id INTEGER PRIMARY KEY,
    replenish_id INTEGER NOT NULL REFERENCES replenishes(id),
    product_id INTEGER NOT NULL REFERENCES products(id),
    request_qty REAL NOT NULL,
    cost_price REAL NOT NULL DEFAULT 0,
    stock_qty REAL NOT NULL DEFAULT 0,
    safety_qty REAL NOT NULL DEFAULT 0,
    suggest_qty REAL NOT NULL DEFAULT 0
);
CREATE INDEX idx_replenish_items_request ON replenish_items(replenish_id);
)sql");
}

// Shelf positions per warehouse; a shelf's barcode is unique everywhere,
// since a scan names no warehouse.
void createLocationTable(Database& db) {
    // A code such as A-01 may occur once in each warehouse, whereas a barcode may occur once in
    // the whole table.
    db.exec(R"sql(
CREATE TABLE locations (
    id INTEGER PRIMARY KEY,
    warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
    code TEXT NOT NULL,
    barcode TEXT NOT NULL UNIQUE,
    name TEXT,
    UNIQUE (warehouse_id, code)
);
)sql");
}

// Purchase orders with their lines, and the idempotency keys of their
// creation per store (as for adjustments).
void createPurchaseTables(Database& db) {
    // The amounts and subtotal are stored values that the tables do not check against quantity and
    // unit_price, so whoever writes an order must keep them in step. unit_name is copied text, not
    // a reference to units, so renaming a unit leaves existing lines unchanged.
    db.exec(R"sql(
CREATE TABLE purchases (
    id INTEGER PRIMARY KEY,
    order_no TEXT NOT NULL UNIQUE,
    warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
    supplier_id INTEGER NOT NULL REFERENCES suppliers(id),
    status TEXT NOT NULL,
    total_amount REAL NOT NULL,
    paid_amount REAL NOT NULL DEFAULT 0,
    notes TEXT,
    created_at TEXT NOT NULL
);
CREATE INDEX idx_purchases_warehouse ON purchases(warehouse_id);
CREATE TABLE purchase_items (
    id INTEGER PRIMARY KEY,
    purchase_id INTEGER NOT NULL REFERENCES purchases(id),
    product_id INTEGER NOT NULL REFERENCES products(id),
    quantity REAL NOT NULL,
    unit_price REAL NOT NULL,
    subtotal REAL NOT NULL,
    unit_name TEXT NOT NULL
);
CREATE INDEX idx_purchase_items_purchase ON purchase_items(purchase_id);
CREATE TABLE purchase_keys (
    store_id INTEGER NOT NULL REFERENCES stores(id),
    idempotency_key TEXT NOT NULL,
    purchase_id INTEGER NOT NULL REFERENCES purchases(id),
    PRIMARY KEY (store_id, idempotency_key)
);
)sql");
}

// The one list that both apply and latestVersion work from, so the two cannot disagree about the
// newest version.
const std::vector<Step>& steps() {
    // Built once, on the first call; being static, it outlives the call and can be returned by
    // reference.
    static const std::vector<Step> list{
        {1,
         [](Database& db, const SeedOptions& seed) {
             // Tables come first, as the seed inserts into them.
             createCoreTables(db);
             // The one step that uses the options: on a file already at version 1 or above, a
             // different demo account or hash has no effect here.
             SeedData::seedCore(db, seed);
         }},
        {2,
         [](Database& db, const SeedOptions&) {
             createDocumentTables(db);
             SeedDocuments::seed(db);
         }},
        {3,
         [](Database& db, const SeedOptions&) {
             // Creates the table empty, so adjustments already in the file have no key row.
             createAdjustKeyTable(db);
         }},
        {4,
         [](Database& db, const SeedOptions&) {
             createReplenishTables(db);
             SeedReplenish::seed(db);
         }},
        {5,
         [](Database& db, const SeedOptions&) {
             createLocationTable(db);
             SeedLocations::seed(db);
         }},
        {6,
         [](Database& db, const SeedOptions&) {
             createPurchaseTables(db);
             // Writes only to tables of step 1. It precedes the purchase seed, which therefore
             // starts with suppliers 9 to 12 and the generated products in place.
             SeedAssortment::seed(db);
             SeedPurchases::seed(db);
         }},
    };
    return list;
}
} // namespace

// Runs the steps one by one. A file at version 3 passes over steps 1 to 3, runs 4, 5 and 6, ends
// at version 6 and gives false; a new file runs all six and gives true.
bool SchemaMigrations::apply(Database& db, const SeedOptions& seed) {
    bool fresh = false;
    for (const Step& step : steps()) {
        // One transaction per step, not one around the loop: if step 5 throws, steps 1 to 4 stay
        // committed and the next start resumes at 5.
        db.transaction([&](Database& tx) {
            // Read inside the transaction so two processes on one folder cannot both run a step.
            const int current = tx.userVersion();
            // Leaves only the lambda; the loop goes on to the next step.
            if (current >= step.version)
                return;
            // SQLite gives a new file user_version 0. Only step 1 can meet it, since step 1 stores
            // 1 before the others look.
            if (current == 0)
                fresh = true;
            step.run(tx, seed);
            // Stored in the same transaction as the step's work, so tables, rows and version are
            // kept or rolled back together. Stored outside it, a crash in between would make the
            // next start create tables that already exist.
            tx.setUserVersion(step.version);
        });
    }
    // Stays false when steps ran on an older file: it gained tables but was not new.
    return fresh;
}

// The version of a fully migrated file, read from the last entry, 6 here; it holds as long as the
// list ends with its highest number.
int SchemaMigrations::latestVersion() {
    return steps().back().version;
}

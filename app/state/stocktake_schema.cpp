#include "state/stocktake_schema.h"

using namespace Qt::StringLiterals;
using platform::SqlStatement;

namespace stocktake_schema {

QList<SqlStatement> migrationSteps(int fromVersion) {
    if (fromVersion <= 0) {
        return {
            {u"CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT NOT NULL, sku TEXT, barcode TEXT, "
             "unit TEXT, system_qty REAL DEFAULT 0, scanned_qty REAL DEFAULT 0, item_id INTEGER, "
             "updated_at INTEGER)"_s},
            {u"CREATE INDEX idx_products_barcode ON products(barcode)"_s},
            {u"CREATE INDEX idx_products_sku ON products(sku)"_s},
            {u"CREATE TABLE pending (id INTEGER PRIMARY KEY AUTOINCREMENT, task_id INTEGER NOT NULL, "
             "payload TEXT NOT NULL, created_at INTEGER NOT NULL)"_s},
        };
    }
    if (fromVersion == 1) {
        // Version 1 rows cannot be tied to the service's count lines, so the
        // lists are downloaded again; counts waiting for upload stay.
        return {
            {u"ALTER TABLE products ADD COLUMN item_id INTEGER"_s},
            {u"DELETE FROM products"_s},
        };
    }
    return {};
}

QList<SqlStatement> openingSteps() {
    // The counters read the counted products after every scan; this index holds
    // only those rows (and their quantity), so counting and summing them does not
    // walk the whole list of a large task.
    return {
        {u"CREATE INDEX IF NOT EXISTS idx_products_scanned ON products(scanned_qty) WHERE scanned_qty > 0"_s},
    };
}

} // namespace stocktake_schema

#include "state/stocktake_schema.h"

using namespace Qt::StringLiterals;
using platform::SqlStatement;

namespace stocktake_schema {

namespace {

// Version 2 to 3:
// - products.task_id: the task a row was listed or added for, so that a
//   product added from the catalogue stays with its task when the task's list
//   is downloaded again;
// - pending.store_id: the store a count was made in, which its upload is
//   booked in whatever store is signed in by then;
// - pending.given_up / last_error: a count the service refused for good is
//   kept (it is the only copy) but no longer sent;
// - one pending row per task: a newer submission replaces the older one, so of
//   rows already doubled only the newest stays;
// - the codes are indexed trimmed and case-folded instead of as stored: every
//   form a scan is looked up in (as stored, case-folded, without leading
//   zeros) is one search of these two indexes, and a download keeps two
//   indexes up to date, not four.
QList<SqlStatement> fromVersion2() {
    return {
        {u"ALTER TABLE products ADD COLUMN task_id INTEGER"_s},
        {u"ALTER TABLE pending ADD COLUMN store_id INTEGER"_s},
        {u"ALTER TABLE pending ADD COLUMN given_up INTEGER NOT NULL DEFAULT 0"_s},
        {u"ALTER TABLE pending ADD COLUMN last_error TEXT"_s},
        {u"DELETE FROM pending WHERE id NOT IN (SELECT MAX(id) FROM pending GROUP BY task_id)"_s},
        {u"CREATE UNIQUE INDEX idx_pending_task ON pending(task_id)"_s},
        {u"DROP INDEX IF EXISTS idx_products_barcode"_s},
        {u"DROP INDEX IF EXISTS idx_products_sku"_s},
        {u"CREATE INDEX idx_products_barcode_key ON products(LOWER(TRIM(barcode)))"_s},
        {u"CREATE INDEX idx_products_sku_key ON products(LOWER(TRIM(sku)))"_s},
    };
}

} // namespace

QList<SqlStatement> migrationSteps(int fromVersion) {
    if (fromVersion <= 0) {
        return {
            {u"CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT NOT NULL, sku TEXT, barcode TEXT, "
             "unit TEXT, system_qty REAL DEFAULT 0, scanned_qty REAL DEFAULT 0, item_id INTEGER, "
             "updated_at INTEGER, task_id INTEGER)"_s},
            {u"CREATE INDEX idx_products_barcode_key ON products(LOWER(TRIM(barcode)))"_s},
            {u"CREATE INDEX idx_products_sku_key ON products(LOWER(TRIM(sku)))"_s},
            {u"CREATE TABLE pending (id INTEGER PRIMARY KEY AUTOINCREMENT, task_id INTEGER NOT NULL, "
             "payload TEXT NOT NULL, created_at INTEGER NOT NULL, store_id INTEGER, "
             "given_up INTEGER NOT NULL DEFAULT 0, last_error TEXT)"_s},
            {u"CREATE UNIQUE INDEX idx_pending_task ON pending(task_id)"_s},
        };
    }
    QList<SqlStatement> steps;
    if (fromVersion == 1) {
        // Version 1 rows cannot be tied to the service's count lines, so the
        // lists are downloaded again; counts waiting for upload stay.
        steps.append({u"ALTER TABLE products ADD COLUMN item_id INTEGER"_s});
        steps.append({u"DELETE FROM products"_s});
    }
    if (fromVersion <= 2)
        steps.append(fromVersion2());
    return steps;
}

QList<SqlStatement> openingSteps() {
    // The counters read the counted products after every scan; this index holds
    // only those rows (and their quantity), so counting and summing them does not
    // walk the whole list of a large task.
    return {
        {u"CREATE INDEX IF NOT EXISTS idx_products_scanned ON products(scanned_qty) WHERE scanned_qty > 0"_s},
    };
}

QString productColumns() {
    return u"id, name, sku, barcode, unit, system_qty, scanned_qty, item_id, updated_at"_s;
}

QString codeKey(const QString& code) {
    qsizetype first = 0;
    qsizetype last = code.size();
    while (first < last && code.at(first) == u' ')
        ++first;
    while (last > first && code.at(last - 1) == u' ')
        --last;
    QString key = code.mid(first, last - first);
    for (QChar& c : key)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return key;
}

QString findByCodeSql() {
    // Two index searches of up to three keys each, in a statement short
    // enough that compiling it costs little more than a lookup by one code.
    return u"SELECT "_s + productColumns() +
           u" FROM products WHERE LOWER(TRIM(barcode)) IN (?1, ?2, ?3) OR LOWER(TRIM(sku)) IN (?1, ?2, ?3) "
           "LIMIT 100"_s;
}

} // namespace stocktake_schema

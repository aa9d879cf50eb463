/*
 * Runs one SQL query against a SQLite file over a read-only connection and returns the whole
 * result as rows of text, which bulkStock turns back into ids and quantities keyed by product
 * code.
 */
#include "service_books.h"

#include <QtGlobal>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace testsupport {

std::vector<BookRow> readServiceBooks(const QString& file, const QString& sql) {
    std::vector<BookRow> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        qFatal("cannot open the service's books: %s", db ? sqlite3_errmsg(db) : "out of memory");
    // Lets a read wait up to five seconds for a lock another connection holds, instead of failing
    // at once while the service is writing.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("cannot read the service's books: %s", sqlite3_errmsg(db));
    while (sqlite3_step(st) == SQLITE_ROW) {
        BookRow row;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            row.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

std::map<QString, std::pair<qint64, double>> bulkStock(const QString& file) {
    std::map<QString, std::pair<qint64, double>> stock;
    // Indexes r[0] to r[2] follow the column order of the SELECT, so the two must change together.
    for (const BookRow& r : readServiceBooks(
             file,
             u"SELECT p.product_code, p.id, st.quantity FROM products p JOIN stock st ON st.product_id = "
             "p.id AND st.warehouse_id = 1 WHERE p.product_code LIKE 'BULK-%'"_s))
        stock[r[0]] = {r[1].toLongLong(), r[2].toDouble()};
    return stock;
}

} // namespace testsupport

#pragma once

// What the stocktake benchmarks share: the product list they count on, and
// the figures they report.
#include "platform/sqlite_client.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// The barcode of the i-th product of the benchmark lists.
inline QString barcodeOf(int i) {
    return QStringLiteral("69") + QString::number(10000000000LL + i * 7919LL);
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Fills "products" with `count` rows as a download would, in slices that keep
// each channel message moderate.
inline QCoro::Task<void> fillProducts(platform::SqliteDatabase& db, int count) {
    (void)co_await db.execute(QStringLiteral("DELETE FROM products"));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int first = 0; first < count; first += 10000) {
        QList<platform::SqlStatement> batch;
        for (int i = first; i < std::min(count, first + 10000); ++i)
            batch.append(
                {QStringLiteral("INSERT INTO products (id, name, sku, barcode, unit, system_qty, item_id, "
                                "scanned_qty, updated_at) VALUES (?, ?, ?, ?, '瓶', ?, ?, 0, ?)"),
                 {i + 1, QString(QStringLiteral("商品 ") + QString::number(i)),
                  QString(QStringLiteral("SKU") + QString::number(i + 1)), barcodeOf(i), double(i % 50),
                  500000 + i, now}});
        if (!(co_await db.batch(std::move(batch))))
            qFatal("cannot fill the products");
    }
}

} // namespace bench

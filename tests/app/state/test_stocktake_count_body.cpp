/*
 * Feeds stock lines, a count mode and a batch flag to buildStockCountBody() and compares the
 * result with the expected JSON text. The comparison is on the dumped bytes, so the order of the
 * members and the form of each number count as much as the values.
 */
#include "state/stock_count_request.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestStockCountBody : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buildsTheBody_data();
    void buildsTheBody();
};

void TestStockCountBody::buildsTheBody_data() {
    QTest::addColumn<bool>("byBatch");
    QTest::addColumn<QString>("countMode");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("body");

    // Covers ids and quantities in mixed forms. The ids "17" and 8.0 are read as 17 and 8, while
    // 0, -3, "x" and a missing id drop the line. Quantity text is turned into a double, so " 3 "
    // comes out as 3.0, and "-2", "abc" or nothing give 0; the number -2 passes through unchanged.
    const QByteArray stock = R"([{"product_id":1,"quantity":"5.5"},{"product_id":2,"quantity":"-2"},
        {"product_id":3,"quantity":-2},{"product_id":"17","quantity":4},{"product_id":4},
        {"product_id":5,"quantity":"abc"},{"product_id":6,"quantity":" 3 "},{"product_id":0,"quantity":9},
        {"product_id":"x","quantity":9},{"quantity":9},{"product_id":-3,"quantity":9},{"product_id":8.0,"quantity":1.25}])";
    QTest::newRow("open")
        << false << u"open"_s << stock
        << QByteArray(
               R"({"warehouse_id":9,"status":"pending","check_mode":"full","count_mode":"open","items":[)"
               R"({"product_id":1,"actual_quantity":5.5},{"product_id":2,"actual_quantity":0},)"
               R"({"product_id":3,"actual_quantity":-2},{"product_id":17,"actual_quantity":4},)"
               R"({"product_id":4,"actual_quantity":0},{"product_id":5,"actual_quantity":0},)"
               R"({"product_id":6,"actual_quantity":3.0},{"product_id":8,"actual_quantity":1.25}]})");
    // A blind count sends 0 for each line instead of the stock of 7 and 2, and by_batch is in the
    // body only when the flag is set.
    QTest::newRow("blind by batch")
        << true << u"blind"_s
        << QByteArray(R"([{"product_id":1,"quantity":7},{"product_id":"17","quantity":"2"}])")
        << QByteArray(
               R"({"warehouse_id":9,"status":"pending","check_mode":"full","count_mode":"blind","by_batch":true,)"
               R"("items":[{"product_id":1,"actual_quantity":0},{"product_id":17,"actual_quantity":0}]})");
    QTest::newRow("unknown mode counts openly, nothing to count")
        << false << u"whatever"_s << QByteArray("[]")
        << QByteArray(
               R"({"warehouse_id":9,"status":"pending","check_mode":"full","count_mode":"open","items":[]})");
    // JSON has no infinity, so "inf" and the overflowing "1e999" must both end as 0.
    QTest::newRow("non-finite text")
        << false << u"open"_s
        << QByteArray(R"([{"product_id":1,"quantity":"inf"},{"product_id":2,"quantity":"1e999"}])")
        << QByteArray(
               R"({"warehouse_id":9,"status":"pending","check_mode":"full","count_mode":"open","items":[)"
               R"({"product_id":1,"actual_quantity":0},{"product_id":2,"actual_quantity":0}]})");
}

void TestStockCountBody::buildsTheBody() {
    QFETCH(bool, byBatch);
    QFETCH(QString, countMode);
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, body);
    const Json parsed = Json::parse(lines.toStdString());
    const std::vector<Json> rows(parsed.begin(), parsed.end());
    QCOMPARE(QByteArray::fromStdString(buildStockCountBody(byBatch, countMode, rows, 9).dump()), body);
}

TALLYPORT_GUILESS_TEST(TestStockCountBody)
#include "test_stocktake_count_body.moc"

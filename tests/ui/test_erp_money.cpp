/*
 * Pins the text that number formatting produces for a value and a count of decimals: comma
 * grouping, rounding, padding and sign. Each table row is one call.
 */
#include "components/data_display.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestErpMoney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formatNumber_data();
    void formatNumber();
};

void TestErpMoney::formatNumber_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << 2 << u"0.00"_s;
    // Grouping has to follow rounding: 999.999 becomes 1000.00 first and only then gains its
    // comma.
    QTest::newRow("rounds up into a new group") << 999.999 << 2 << u"1,000.00"_s;
    QTest::newRow("three digits have no separator") << 100.0 << 0 << u"100"_s;
    QTest::newRow("four digits have one") << 1000.0 << 0 << u"1,000"_s;
    QTest::newRow("fraction padded") << 1234.5 << 2 << u"1,234.50"_s;
    QTest::newRow("negative integral") << -5000.0 << 0 << u"-5,000"_s;
    QTest::newRow("sign follows the value, not the rounded text") << -0.001 << 2 << u"-0.00"_s;
    QTest::newRow("millions") << 1234567.0 << 0 << u"1,234,567"_s;
    QTest::newRow("negative millions with decimals") << -1234567.891 << 2 << u"-1,234,567.89"_s;
    // 0.125 is exact in binary, so this is a true tie; rounding half to even would give 0.12.
    QTest::newRow("exact half rounds away from zero") << 0.125 << 2 << u"0.13"_s;
}

void TestErpMoney::formatNumber() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(ErpMoney::formatNumber(value, decimals), expected);
}

// Defines its own main() with a QCoreApplication, so code tested here must not need a GUI.
QTEST_GUILESS_MAIN(TestErpMoney)
#include "test_erp_money.moc"

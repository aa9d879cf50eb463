/*
 * Checks the text the number formatting functions give for chosen doubles: plain numbers,
 * quantities, signed quantities and money. The slots work in pairs. A slot ending in _data fills a
 * table of named rows, and Qt Test then runs the slot of the same name once per row. The columns
 * are fetched by name and type, so a column renamed or retyped in one half must change in the
 * other too.
 */
#include "test_registry.h"
#include "util/number_format.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestNumberFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formatNumber_data();
    void formatNumber();
    void quantities_data();
    void quantities();
    void signedQuantities_data();
    void signedQuantities();
    void money_data();
    void money();
};

// Makes DigitGrouping known to Qt's meta-type system, through which a test table stores its column
// values.
Q_DECLARE_METATYPE(DigitGrouping)

void TestNumberFormat::formatNumber_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << 2 << u"0.00"_s;
    // Grouping has to come after rounding: 999.999 has three integer digits, but its rounded text
    // 1000.00 has four and needs a separator.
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

void TestNumberFormat::formatNumber() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    // The leading :: is needed, because inside the class the plain name finds this slot, which
    // takes no arguments.
    QCOMPARE(::formatNumber(value, decimals), expected);
}

// One rule for every quantity: the warehouse screens write it plainly, the
// stocktake screens with thousands separators, and both round alike.
void TestNumberFormat::quantities_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<DigitGrouping>("grouping");
    QTest::addColumn<QString>("expected");
    const auto plain = DigitGrouping::None;
    const auto grouped = DigitGrouping::Thousands;
    QTest::newRow("integral has no decimals") << 3.0 << plain << u"3"_s;
    QTest::newRow("a fraction has exactly two") << 2.5 << plain << u"2.50"_s;
    QTest::newRow("rounds at the second decimal") << 2.345 << plain << u"2.35"_s;
    QTest::newRow("exact half away from zero") << -0.125 << plain << u"-0.13"_s;
    // -0.0 compares equal to zero, so it counts as having no sign, while -0.001 in the next row is
    // below zero and keeps its minus.
    QTest::newRow("negative zero has no sign") << -0.0 << plain << u"0"_s;
    QTest::newRow("the sign follows the value") << -0.001 << plain << u"-0.00"_s;
    QTest::newRow("plain thousands") << 1200.0 << plain << u"1200"_s;
    QTest::newRow("grouped thousands") << 1200.0 << grouped << u"1,200"_s;
    QTest::newRow("grouped fraction") << 1234.567 << grouped << u"1,234.57"_s;
    QTest::newRow("grouped negative") << -1234567.0 << grouped << u"-1,234,567"_s;
    QTest::newRow("three digits stay one group") << -999.5 << grouped << u"-999.50"_s;
    // Whether decimals show depends on the value before rounding: 999.999 is not integral, so the
    // result is 1,000.00 and not 1,000.
    QTest::newRow("rounding up into a new group") << 999.999 << grouped << u"1,000.00"_s;
    QTest::newRow("no number stays as it is") << qInf() << grouped << u"inf"_s;
}

void TestNumberFormat::quantities() {
    QFETCH(double, value);
    QFETCH(DigitGrouping, grouping);
    QFETCH(QString, expected);
    QCOMPARE(formatQuantity(value, grouping), expected);
}

void TestNumberFormat::signedQuantities_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<DigitGrouping>("grouping");
    QTest::addColumn<QString>("expected");
    QTest::newRow("surplus") << 3.0 << DigitGrouping::None << u"+3"_s;
    QTest::newRow("shortage carries its own sign") << -0.5 << DigitGrouping::None << u"-0.50"_s;
    QTest::newRow("zero has none") << 0.0 << DigitGrouping::None << u"0"_s;
    // The plus is chosen from the unrounded value, so it stays although the digits round to 0.00.
    QTest::newRow("a tiny surplus is still one") << 0.001 << DigitGrouping::None << u"+0.00"_s;
    QTest::newRow("grouped surplus") << 1200.0 << DigitGrouping::Thousands << u"+1,200"_s;
    QTest::newRow("grouped shortage") << -2500.5 << DigitGrouping::Thousands << u"-2,500.50"_s;
}

void TestNumberFormat::signedQuantities() {
    QFETCH(double, value);
    QFETCH(DigitGrouping, grouping);
    QFETCH(QString, expected);
    QCOMPARE(formatSignedQuantity(value, grouping), expected);
}

void TestNumberFormat::money_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<DigitGrouping>("grouping");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << DigitGrouping::Thousands << u"¥0.00"_s;
    QTest::newRow("thousands and two decimals") << 1234.5 << DigitGrouping::Thousands << u"¥1,234.50"_s;
    // The minus stands between the currency sign and the digits.
    QTest::newRow("negative") << -5.0 << DigitGrouping::Thousands << u"¥-5.00"_s;
    QTest::newRow("plain") << 1234.5 << DigitGrouping::None << u"¥1234.50"_s;
    // Seven integer digits are written out in full, with neither separators nor an exponent.
    QTest::newRow("plain, millions") << 1234567.0 << DigitGrouping::None << u"¥1234567.00"_s;
}

void TestNumberFormat::money() {
    QFETCH(double, value);
    QFETCH(DigitGrouping, grouping);
    QFETCH(QString, expected);
    QCOMPARE(formatMoney(value, grouping), expected);
}

TALLYPORT_GUILESS_TEST(TestNumberFormat)
#include "test_number_format.moc"

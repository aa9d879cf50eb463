/*
 * Checks how a stock difference is worded and coloured. Two tables feed the tests: one goes
 * straight to the static number formatter, the other builds the widget and compares text, colour,
 * palette and boldness. The light theme is installed once before either runs.
 */
#include "controls/pda_diff_text.h"
#include "test_registry.h"
#include "tokens/theme.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestPdaDiffText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fmt_data();
    void fmt();
    void showsTheSignedDifference_data();
    void showsTheSignedDifference();
};

void TestPdaDiffText::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
}

void TestPdaDiffText::fmt_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("integral value has no decimals") << 3.0 << u"3"_s;
    QTest::newRow("zero") << 0.0 << u"0"_s;
    // -0.0 compares equal to 0.0 but keeps its sign bit, which a plain number format would print
    // as "-0".
    QTest::newRow("negative zero") << -0.0 << u"0"_s;
    QTest::newRow("large integral") << 1200000.0 << u"1200000"_s;
    QTest::newRow("negative integral") << -12.0 << u"-12"_s;
    QTest::newRow("rounds at the second decimal") << 2.345 << u"2.35"_s;
    QTest::newRow("negative padded to two decimals") << -1.5 << u"-1.50"_s;
    QTest::newRow("one decimal padded") << 2.5 << u"2.50"_s;
    // 0.125 has an exact binary form, so this is a true tie: rounding half to even would give
    // 0.12.
    QTest::newRow("exact half away from zero") << 0.125 << u"0.13"_s;
    QTest::newRow("negative exact half away from zero") << -0.125 << u"-0.13"_s;
    // Not integral, so it keeps two decimals even though both are zero.
    QTest::newRow("tiny fraction") << 0.001 << u"0.00"_s;
}

void TestPdaDiffText::fmt() {
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(PdaDiffText::formatQuantity(value), expected);
}

void TestPdaDiffText::showsTheSignedDifference_data() {
    QTest::addColumn<double>("difference");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRgb>("color");
    QTest::newRow("zero") << 0.0 << u"箱"_s << u"一致"_s << QRgb(0xFF9E9E9E);
    QTest::newRow("0.0004 counts as none") << 0.0004 << u"箱"_s << u"一致"_s << QRgb(0xFF9E9E9E);
    QTest::newRow("-0.0009 counts as none") << -0.0009 << u"箱"_s << u"一致"_s << QRgb(0xFF9E9E9E);
    // The first value past the tolerance: it counts as a surplus although two decimals leave
    // nothing but zeros to show.
    QTest::newRow("exactly 0.001 is shown") << 0.001 << u"kg"_s << u"+0.00 kg"_s << QRgb(0xFF388E3C);
    QTest::newRow("surplus") << 3.0 << u"箱"_s << u"+3 箱"_s << QRgb(0xFF388E3C);
    QTest::newRow("shortage carries its own sign") << -0.5 << u"kg"_s << u"-0.50 kg"_s << QRgb(0xFFD32F2F);
    QTest::newRow("shortage of whole units") << -2.0 << u"件"_s << u"-2 件"_s << QRgb(0xFFD32F2F);
}

void TestPdaDiffText::showsTheSignedDifference() {
    QFETCH(double, difference);
    QFETCH(QString, unit);
    QFETCH(QString, text);
    QFETCH(QRgb, color);
    PdaDiffText diff(difference, unit);
    QCOMPARE(diff.text(), text);
    QCOMPARE(diff.color(), QColor::fromRgba(color));
    QCOMPARE(diff.palette().color(QPalette::WindowText), QColor::fromRgba(color));
    // A real difference is bold; the "一致" text is not.
    QCOMPARE(diff.font().bold(), text != u"一致"_s);
}

TALLYPORT_TEST(TestPdaDiffText)
#include "test_pda_diff_text.moc"

/*
 * Checks the label and colour a status chip gives each document status. A table runs through the
 * known codes and the fallback for unlisted ones, and a second test covers a caller's own text and
 * a later change of status. Both rely on the light theme installed beforehand.
 */
#include "controls/pda_status_chip.h"
#include "test_registry.h"
#include "tokens/theme.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestPdaStatusChip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void showsTheTableLabelInTheTableColour_data();
    void showsTheTableLabelInTheTableColour();
    void aGivenTextReplacesTheLabelButNotTheColour();
};

void TestPdaStatusChip::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
}

void TestPdaStatusChip::showsTheTableLabelInTheTableColour_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QRgb>("color");
    QTest::newRow("draft") << u"draft"_s << u"草稿"_s << QRgb(0xFF9E9E9E);
    QTest::newRow("receiving") << u"receiving"_s << u"验收中"_s << QRgb(0xFF1976D2);
    QTest::newRow("pending") << u"pending"_s << u"待处理"_s << QRgb(0xFFF57C00);
    QTest::newRow("picking") << u"picking"_s << u"拣货中"_s << QRgb(0xFF1976D2);
    QTest::newRow("submitted") << u"submitted"_s << u"待审核"_s << QRgb(0xFF7B1FA2);
    QTest::newRow("approved") << u"approved"_s << u"已通过"_s << QRgb(0xFF388E3C);
    QTest::newRow("converted") << u"converted"_s << u"已转采购"_s << QRgb(0xFF00796B);
    QTest::newRow("rejected") << u"rejected"_s << u"已拒收"_s << QRgb(0xFFD32F2F);
    QTest::newRow("completed") << u"completed"_s << u"已完成"_s << QRgb(0xFF388E3C);
    QTest::newRow("confirmed") << u"confirmed"_s << u"已确认"_s << QRgb(0xFF388E3C);
    QTest::newRow("cancelled") << u"cancelled"_s << u"已作废"_s << QRgb(0xFF9E9E9E);
    // An unlisted code falls back to its own text in 0xFF616161, a darker grey than the 0xFF9E9E9E
    // of draft and cancelled, so the two cases stay distinguishable.
    QTest::newRow("unknown code shows itself") << u"on_hold"_s << u"on_hold"_s << QRgb(0xFF616161);
    QTest::newRow("lookup is case-sensitive") << u"Draft"_s << u"Draft"_s << QRgb(0xFF616161);
    // Nothing to show, and still the fallback colour.
    QTest::newRow("empty code") << QString() << QString() << QRgb(0xFF616161);
}

void TestPdaStatusChip::showsTheTableLabelInTheTableColour() {
    QFETCH(QString, status);
    QFETCH(QString, label);
    QFETCH(QRgb, color);
    const PdaStatusChip chip(status);
    QCOMPARE(chip.text(), label);
    QCOMPARE(chip.accessibleName(), label);
    QCOMPARE(chip.color(), QColor::fromRgba(color));
    // color() merely reports a value; the style sheet is what Qt paints from, so it has to carry
    // the same colour.
    QVERIFY(chip.styleSheet().contains(cssColor(QColor::fromRgba(color))));
}

void TestPdaStatusChip::aGivenTextReplacesTheLabelButNotTheColour() {
    PdaStatusChip chip(u"completed"_s, u"已入库"_s);
    QCOMPARE(chip.text(), u"已入库"_s);
    // The colour still follows the status code, here completed.
    QCOMPARE(chip.color(), QColor::fromRgba(0xFF388E3C));
    // Without a text of its own, setStatus() drops the earlier replacement and goes back to the
    // table's label.
    chip.setStatus(u"rejected"_s);
    QCOMPARE(chip.text(), u"已拒收"_s);
    QCOMPARE(chip.color(), QColor::fromRgba(0xFFD32F2F));
}

TALLYPORT_TEST(TestPdaStatusChip)
#include "test_pda_status_chip.moc"

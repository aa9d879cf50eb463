/*
 * Reads JSON stock rows and checks the texts they show and whether they are marked low or due for
 * restocking. One table holds the cases; the test parses each into a StockRow, compares its name,
 * detail, quantity and flags, and then asks the list's delegate which icon goes with it, so that
 * marks and icon stay in step.
 */
#include "test_registry.h"

#include "modules/stock/stock_row.h"
#include "modules/stock/stock_row_delegate.h"
#include "tokens/theme.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestStockRow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void readsAndMarksRows_data();
    void readsAndMarksRows();
};

// The theme is installed before the table test asks the delegate for a look.
void TestStockRow::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
}

void TestStockRow::readsAndMarksRows_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<bool>("low");
    QTest::addColumn<bool>("restock");
    QTest::addColumn<QString>("icon");

    // A missing name becomes 商品 # plus the id. Whole quantities show no decimals, others two: 12.5
    // gives 12.50, while 5 stays 5.
    QTest::newRow("only an id, quantity as text")
        << QByteArray(R"({"product_id":9,"quantity":"12.5"})") << u"商品 #9"_s << QString() << u"12.50"_s
        << false << false << u"inventory_2"_s;
    QTest::newRow("below the alert")
        << QByteArray(R"({"product_name":"纯牛奶","quantity":3,"product":{"alert_quantity":5}})")
        << u"纯牛奶"_s << QString() << u"3"_s << true << true << u"warning_amber"_s;
    // The limit itself counts as low: 5 against an alert of 5 is marked, 6 is not. An alert given
    // as text is read as a number.
    QTest::newRow("at the alert")
        << QByteArray(R"({"product_name":"纯牛奶","quantity":5,"product":{"alert_quantity":"5"}})")
        << u"纯牛奶"_s << QString() << u"5"_s << true << true << u"warning_amber"_s;
    QTest::newRow("above the alert")
        << QByteArray(R"({"product_name":"纯牛奶","quantity":6,"product":{"alert_quantity":5}})")
        << u"纯牛奶"_s << QString() << u"6"_s << false << false << u"inventory_2"_s;
    // Out of stock isn't also low: 0 is under the alert of 5, yet low is false, while restocking
    // is still due and the icon is a different one.
    QTest::newRow("out of stock")
        << QByteArray(R"({"product_name":"酸奶","quantity":0,"product":{"alert_quantity":5}})") << u"酸奶"_s
        << QString() << u"0"_s << false << true << u"remove_shopping_cart"_s;
    QTest::newRow("thousands") << QByteArray(R"({"product_name":"面粉","quantity":1234})") << u"面粉"_s
                               << QString() << u"1,234"_s << false << false << u"inventory_2"_s;
    // A quantity that can't be read counts as 0, so the row is marked as out of stock.
    QTest::newRow("nested names, unreadable quantity")
        << QByteArray(
               R"({"product":{"name":"酸奶","product_code":"P-1"},"warehouse":{"name":"总仓"},"quantity":"abc"})")
        << u"酸奶"_s << u"P-1 · 总仓"_s << u"0"_s << false << true << u"remove_shopping_cart"_s;
    // The flat keys win over the nested objects. A negative quantity gets the same marks as 0,
    // while its text keeps the sign.
    QTest::newRow("flat keys first, any type as text")
        << QByteArray(R"({"product_name":123,"product_sku":"S1","warehouse_name":"一号库","quantity":-2,
                          "product":{"name":"不用","product_code":"不用"},"warehouse":{"name":"不用"}})")
        << u"123"_s << u"S1 · 一号库"_s << u"-2"_s << false << true << u"remove_shopping_cart"_s;
    // Without a product code the detail is the warehouse alone, with no separator.
    QTest::newRow("warehouse only") << QByteArray(
                                           R"({"product_id":4,"warehouse_name":"二号库","quantity":1})")
                                    << u"商品 #4"_s << u"二号库"_s << u"1"_s << false << false
                                    << u"inventory_2"_s;
    QTest::newRow("product not an object")
        << QByteArray(R"({"product":"x","product_id":4,"quantity":1})") << u"商品 #4"_s << QString() << u"1"_s
        << false << false << u"inventory_2"_s;
}

void TestStockRow::readsAndMarksRows() {
    QFETCH(QByteArray, json);
    QFETCH(QString, name);
    QFETCH(QString, detail);
    QFETCH(QString, quantity);
    QFETCH(bool, low);
    QFETCH(bool, restock);
    QFETCH(QString, icon);
    const StockRow row = StockRow::fromJson(Json::parse(json.toStdString()));
    QCOMPARE(row.name, name);
    QCOMPARE(row.detailLine(), detail);
    QCOMPARE(row.quantityText(), quantity);
    QCOMPARE(row.isLow(), low);
    QCOMPARE(row.needsRestocking(), restock);
    QCOMPARE(StockRowDelegate::lookOf(row).icon, icon);
}

TALLYPORT_TEST(TestStockRow)
#include "test_stock_row.moc"

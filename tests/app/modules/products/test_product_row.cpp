/*
 * Checks how ProductRow reads a service answer whose fields may be missing, null or of another
 * type, and how it words stock, price and detail line. A table of JSON texts feeds one test, and
 * each case lists the expected value of every checked field, so it also pins the defaults for keys
 * it leaves out. It needs no server, session or window.
 */
#include "test_registry.h"

#include "modules/products/product_row.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestProductRow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsAnAnswerRow_data();
    void readsAnAnswerRow();
    void joinsWhatIsKnownIntoTheDetailLine();
};

void TestProductRow::readsAnAnswerRow_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("retailPrice");
    QTest::addColumn<double>("stock");
    QTest::addColumn<QString>("categoryName");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("stockText");

    QTest::newRow("complete") << QByteArray(R"({"id":12,"name":"可乐","unit":"瓶","retail_price":3.5,
        "instock":24,"category_name":"饮料","status":true})")
                              << qint64(12) << u"可乐"_s << u"瓶"_s << 3.5 << 24.0 << u"饮料"_s << true
                              << u"24 瓶"_s;
    // Defaults for missing keys: id 0, unit 件, zero price and stock, no category, and enabled.
    QTest::newRow("empty row") << QByteArray("{}") << qint64(0) << QString() << u"件"_s << 0.0 << 0.0
                               << QString() << true << u"0 件"_s;
    // The number 0 is not the JSON value false, so the product stays enabled. An empty unit
    // becomes 件, like a missing one.
    QTest::newRow("status 0 is still enabled")
        << QByteArray(R"({"id":1,"status":0,"unit":""})") << qint64(1) << QString() << u"件"_s << 0.0 << 0.0
        << QString() << true << u"0 件"_s;
    QTest::newRow("status null is still enabled")
        << QByteArray(R"({"id":1,"status":null})") << qint64(1) << QString() << u"件"_s << 0.0 << 0.0
        << QString() << true << u"0 件"_s;
    QTest::newRow("only false disables") << QByteArray(R"({"id":1,"status":false})") << qint64(1) << QString()
                                         << u"件"_s << 0.0 << 0.0 << QString() << false << u"0 件"_s;
    // 2 plus 3.5, read from text with blanks, makes 5.5; "abc" adds nothing and the bare 7 is no
    // warehouse object. A stock that is not whole gets two decimals, while 24 stays 24.
    QTest::newRow("stock summed over warehouses")
        << QByteArray(R"({"id":2,"stock":[{"quantity":2},{"quantity":" 3.5 "},{"quantity":"abc"},7]})")
        << qint64(2) << QString() << u"件"_s << 0.0 << 5.5 << QString() << true << u"5.50 件"_s;
    // A null total counts as missing. The sum of 0.1 and 0.2 is not exactly 0.3 in binary, but
    // QTEST compares doubles with a tolerance.
    QTest::newRow("a null total falls back to the warehouses")
        << QByteArray(R"({"id":2,"instock":null,"stock":[{"quantity":0.1},{"quantity":0.2}]})") << qint64(2)
        << QString() << u"件"_s << 0.0 << 0.3 << QString() << true << u"0.30 件"_s;
    // The textual total is read as 8, and the warehouse's 2 is not added to it.
    QTest::newRow("the total wins over the warehouses")
        << QByteArray(R"({"id":2,"instock":"8","stock":[{"quantity":2}]})") << qint64(2) << QString()
        << u"件"_s << 0.0 << 8.0 << QString() << true << u"8 件"_s;
    // A name given as a number is turned into text, while id and price are read from text, blanks
    // trimmed.
    QTest::newRow("numbers as text") << QByteArray(R"({"id":"5","name":123,"retail_price":" 12.50 "})")
                                     << qint64(5) << u"123"_s << u"件"_s << 12.5 << 0.0 << QString() << true
                                     << u"0 件"_s;
    // Unlike a numeric name, a numeric unit is not turned into text but replaced by 件.
    QTest::newRow("unreadable price is 0")
        << QByteArray(R"({"id":5,"retail_price":"贵","unit":7})") << qint64(5) << QString() << u"件"_s << 0.0
        << 0.0 << QString() << true << u"0 件"_s;
    QTest::newRow("category object") << QByteArray(R"({"id":3,"category":{"id":4,"name":"零食"}})")
                                     << qint64(3) << QString() << u"件"_s << 0.0 << 0.0 << u"零食"_s << true
                                     << u"0 件"_s;
    QTest::newRow("category_name before the object")
        << QByteArray(R"({"id":3,"category_name":"饮料","category":{"name":"零食"}})") << qint64(3)
        << QString() << u"件"_s << 0.0 << 0.0 << u"饮料"_s << true << u"0 件"_s;
    // A bare text is not taken as the category's name; that needs an object with a name or
    // category_name.
    QTest::newRow("category that is no object")
        << QByteArray(R"({"id":3,"category":"零食"})") << qint64(3) << QString() << u"件"_s << 0.0 << 0.0
        << QString() << true << u"0 件"_s;
}

void TestProductRow::readsAnAnswerRow() {
    QFETCH(QByteArray, json);
    const ProductRow row = ProductRow::fromJson(Json::parse(json.toStdString()));
    // QTEST finds the expected value by column name and needs the member's exact type, so changing
    // a member's type means changing its addColumn too.
    QTEST(row.id, "id");
    QTEST(row.name, "name");
    QTEST(row.unit, "unit");
    QTEST(row.retailPrice, "retailPrice");
    QTEST(row.stock, "stock");
    QTEST(row.categoryName, "categoryName");
    QTEST(row.enabled, "enabled");
    QTEST(row.stockText(), "stockText");
}

void TestProductRow::joinsWhatIsKnownIntoTheDetailLine() {
    const ProductRow full = ProductRow::fromJson(Json::parse(
        R"({"barcode":"6901234567892","product_code":"SKU-1","spec":"330ml","category":{"name":"饮料"},
            "retail_price":1234.5})"));
    QCOMPARE(full.detailLine(), u"6901234567892 · SKU-1 · 330ml · 饮料"_s);
    QCOMPARE(full.priceText(), u"¥1,234.50"_s);
    // The empty barcode and the absent code and category are dropped along with their separators,
    // so the spec stands alone.
    const ProductRow some = ProductRow::fromJson(Json::parse(R"({"barcode":"","spec":"500g"})"));
    QCOMPARE(some.detailLine(), u"500g"_s);
}

TALLYPORT_GUILESS_TEST(TestProductRow)
#include "test_product_row.moc"

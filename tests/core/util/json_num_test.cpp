// The readers of loosely typed service values.
#include "test_registry.h"
#include "util/json_bounded.h"
#include "util/json_num.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
// Table inputs are JSON texts; these stand for values JSON text cannot hold.
Json value(const QByteArray& text) {
    if (text == "<nan>")
        return Json(std::numeric_limits<double>::quiet_NaN());
    // The mark stands for minus infinity, although it has no sign.
    if (text == "<inf>")
        return Json(-std::numeric_limits<double>::infinity());
    // Throws on malformed text, so apart from the two marks each table input must be valid JSON.
    return Json::parse(text.toStdString());
}
// "-" for nothing; otherwise the JSON text, which tells 12 from 12.0.
QByteArray shown(const std::optional<Json>& v) {
    return v ? QByteArray::fromStdString(v->dump()) : QByteArray("-");
}
// Tells a zero ("0") from no value ("-"), so one text column can hold both outcomes.
template <typename T> QByteArray shownNumber(const std::optional<T>& v) {
    return v ? QByteArray::number(*v) : QByteArray("-");
}
} // namespace

// Several slots have the name of the function they test and hide it inside the class. That is why
// the calls are written with a leading ::, as in ::jsonNum(v).
class JsonNumTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void jsonNum_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("num");
        QTest::addColumn<QByteArray>("intOrNull");
        QTest::addColumn<QByteArray>("truncOrNull");
        QTest::addColumn<double>("asDouble");

        // The input is also the name of the row. The third argument is the rounded integer and the
        // fourth the truncated one.
        const auto row = [](const char* input, const char* num, const char* rounded, const char* truncated,
                            double d) {
            QTest::newRow(input) << QByteArray(input) << QByteArray(num) << QByteArray(rounded)
                                 << QByteArray(truncated) << d;
        };
        row("12", "12", "12", "12", 12);
        row("-7", "-7", "-7", "-7", -7);
        // Halves are rounded away from zero, so 2.5 gives 3 and -2.5 gives -3, while truncation
        // goes toward zero and gives 2 and -2.
        row("2.5", "2.5", "3", "2", 2.5);
        row("-2.5", "-2.5", "-3", "-2", -2.5);
        row("2.4", "2.4", "2", "2", 2.4);
        // The inner quotes make this a JSON text, not a number. Spaces around the digits are
        // accepted.
        row("\" 12 \"", "12", "12", "12", 12);
        row("\"+7\"", "7", "7", "7", 7);
        // An exponent or a decimal point in the text makes the result a real, shown as 1000.0,
        // while plain digits stay an integer.
        row("\"1e3\"", "1000.0", "1000", "1000", 1000);
        row("\"7.5\"", "7.5", "8", "7", 7.5);
        row("\"-0.5\"", "-0.5", "-1", "0", -0.5);
        row("\".25\"", "0.25", "0", "0", 0.25);
        row("\"12.0\"", "12.0", "12", "12", 12);
        // Twenty digits do not fit into 64 bits, so the value becomes a real, and the integer
        // readers give nothing instead of a clamped number.
        row("\"99999999999999999999\"", "1e+20", "-", "-", 1e20);
        // 2^53 + 1 stays exact as an integer and loses its last digit only in the double column.
        row("9007199254740993", "9007199254740993", "9007199254740993", "9007199254740993",
            9007199254740992.0);
        row("1e30", "1e+30", "-", "-", 1e30);
        row("\"NaN\"", "-", "-", "-", 0);
        row("\"Infinity\"", "-", "-", "-", 0);
        row("\"inf\"", "-", "-", "-", 0);
        row("<nan>", "-", "-", "-", 0);
        row("<inf>", "-", "-", "-", 0);
        row("\"\"", "-", "-", "-", 0);
        row("\"   \"", "-", "-", "-", 0);
        row("\"abc\"", "-", "-", "-", 0);
        // The whole text has to be a decimal number: no leading part is taken from it, and a
        // comma, a hex prefix or a second sign is refused.
        row("\"12abc\"", "-", "-", "-", 0);
        row("\"1,5\"", "-", "-", "-", 0);
        row("\"0x1F\"", "-", "-", "-", 0);
        row("\"++1\"", "-", "-", "-", 0);
        // A boolean is not read as 1.
        row("true", "-", "-", "-", 0);
        row("null", "-", "-", "-", 0);
        row("[1]", "-", "-", "-", 0);
        row("{\"a\":1}", "-", "-", "-", 0);
    }

    void jsonNum() {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, num);
        QFETCH(QByteArray, intOrNull);
        QFETCH(QByteArray, truncOrNull);
        QFETCH(double, asDouble);
        const Json v = value(input);
        QCOMPARE(shown(::jsonNum(v)), num);
        QCOMPARE(shownNumber(jsonIntOrNull(v)), intOrNull);
        QCOMPARE(shownNumber(jsonIntTruncOrNull(v)), truncOrNull);
        // jsonDouble gives 0 where there is no number, so the optional form below is needed to
        // tell that from a real 0. QCOMPARE allows doubles a small relative difference; exact
        // digits are checked by the text columns.
        QCOMPARE(jsonDouble(v), asDouble);
        QCOMPARE(jsonDoubleOrNull(v).has_value(), num != "-");
        if (num != "-")
            QCOMPARE(*jsonDoubleOrNull(v), asDouble);
    }

    void jsonText_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("text");
        // The text comes out without its outer quotes and with the escapes resolved, unlike a
        // dump.
        QTest::newRow("string") << QByteArray(R"("王 \"老\" 五")") << u"王 \"老\" 五"_s;
        QTest::newRow("integer") << QByteArray("12") << u"12"_s;
        QTest::newRow("negative") << QByteArray("-3") << u"-3"_s;
        QTest::newRow("real") << QByteArray("2.5") << u"2.5"_s;
        QTest::newRow("bool") << QByteArray("true") << u"true"_s;
        QTest::newRow("null") << QByteArray("null") << QString();
        // Objects become compact JSON with their keys in the original order and without escaping
        // Chinese characters.
        QTest::newRow("object") << QByteArray(R"({"b":1,"a":"商品"})") << u"{\"b\":1,\"a\":\"商品\"}"_s;
    }

    void jsonText() {
        QFETCH(QByteArray, input);
        QFETCH(QString, text);
        QCOMPARE(::jsonText(value(input)), text);
    }

    void jsonFirstText_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("text"); // "-": none of the keys
        QTest::newRow("first key") << QByteArray(R"({"name":"月末盘点","check_no":"PD1"})") << u"月末盘点"_s;
        QTest::newRow("null falls to the next")
            << QByteArray(R"({"name":null,"check_no":"PD1","code":"C"})") << u"PD1"_s;
        QTest::newRow("last key") << QByteArray(R"({"code":"C-9"})") << u"C-9"_s;
        QTest::newRow("a number as text") << QByteArray(R"({"check_no":1024})") << u"1024"_s;
        // Only a missing or null value moves on to the next key. An empty text is a hit, so "C" is
        // not reached.
        QTest::newRow("empty text is present") << QByteArray(R"({"name":"","code":"C"})") << QString();
        QTest::newRow("none") << QByteArray(R"({"title":"x"})") << u"-"_s;
        // The array contains the word "name", but only an object has keys to look up.
        QTest::newRow("not an object") << QByteArray(R"(["name"])") << u"-"_s;
    }

    void jsonFirstText() {
        QFETCH(QByteArray, row);
        QFETCH(QString, text);
        const Json v = value(row);
        // The order of the keys is their priority, whatever their order in the row.
        const std::optional<QString> found = ::jsonFirstText(v, {"name", "check_no", "code"});
        QCOMPARE(found.value_or(u"-"_s), text);
        // The fallback replaces only the case of no hit; an empty text that was found stays empty.
        QCOMPARE(::jsonFirstText(v, {"name", "check_no", "code"}, u"盘点任务"_s),
                 text == u"-"_s ? u"盘点任务"_s : text);
    }

    // Whatever cannot be read as an id gives 0, including 1e30, which is too large for 64 bits.
    // Reals are truncated, so 5.9 gives 5.
    void jsonId_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<qint64>("id");
        QTest::newRow("integer") << QByteArray("42") << qint64(42);
        QTest::newRow("real truncated") << QByteArray("5.9") << qint64(5);
        QTest::newRow("numeric text") << QByteArray(R"(" 8 ")") << qint64(8);
        QTest::newRow("null") << QByteArray("null") << qint64(0);
        QTest::newRow("text") << QByteArray(R"("PD-8")") << qint64(0);
        QTest::newRow("beyond 64 bits") << QByteArray("1e30") << qint64(0);
    }

    void jsonId() {
        QFETCH(QByteArray, input);
        QFETCH(qint64, id);
        QCOMPARE(::jsonId(value(input)), id);
    }

    void jsonAtAndMap() {
        const Json row = Json::parse(R"({"price":"3.50","batch":{"no":"B1"},"tags":[1]})");
        QCOMPARE(jsonDouble(jsonAt(row, "price")), 3.5);
        QVERIFY(jsonAt(row, "missing").is_null());
        // A missing key gives a null value that can itself be searched, so lookups can be chained
        // without a check at each step.
        QVERIFY(jsonAt(jsonAt(row, "missing"), "deeper").is_null());
        QVERIFY(jsonAt(Json::parse("[1]"), "price").is_null());

        // Comparing addresses shows that nothing is copied: the pointer leads into `row` and is
        // valid only as long as that is.
        QCOMPARE(jsonMap(jsonAt(row, "batch")), &row["batch"]);
        QVERIFY(!jsonMap(jsonAt(row, "tags")));
        QVERIFY(!jsonMap(jsonAt(row, "missing")));
        // This is a text that looks like an object; it is not parsed.
        QVERIFY(!jsonMap(Json("{}")));
    }

    // Outside text: depth is counted on the raw text, outside strings only.
    void parseJsonBounded_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("refusal");
        const auto deep = [](int levels) -> QByteArray {
            return QByteArray(levels, '[') + QByteArray(levels, ']');
        };
        // The refusal is stored as an int, so the enum need not be known to Qt's meta-type system.
        const auto row = [](const char* name, QByteArray text, int depth, JsonRefusal refusal) {
            QTest::newRow(name) << text << depth << int(refusal);
        };
        row("flat", "{\"a\":1}", 1, JsonRefusal::none);
        row("64 levels", deep(64), 64, JsonRefusal::none);
        row("65 levels", deep(65), 65, JsonRefusal::tooDeep);
        // The text is malformed as well, but the refusal is for depth, so the depth must be judged
        // before the text is parsed.
        row("65 levels, broken", QByteArray(65, '{'), 65, JsonRefusal::tooDeep);
        row("brackets in a text", "{\"a\":\"" + QByteArray(100, '[') + "\"}", 1, JsonRefusal::none);
        // The second quote is escaped, so the four brackets are still inside the string and only
        // the outer one counts.
        row("escaped quote keeps the text open", "[\"\\\"[[[[\"]", 1, JsonRefusal::none);
        // Here the backslash itself is escaped and the string ends at the next quote, so the outer
        // bracket and the two after the comma make 3.
        row("escaped backslash ends before the quote", "[\"\\\\\",[[1]]]", 3, JsonRefusal::none);
        // Four closing brackets leave the count at 0, and the one opened afterwards makes 1. Going
        // below zero would hide real depth.
        row("closing first does not go below zero", "]]]][1]", 1, JsonRefusal::malformed);
        row("html", "<html><body>[登录]</body></html>", 1, JsonRefusal::malformed);
        // The byte e9 is followed by a quote and not by continuation bytes, so it is not valid
        // UTF-8.
        row("invalid utf-8", "{\"a\":\"caf\xe9\"}", 1, JsonRefusal::malformed);
        row("scalar", "42", 0, JsonRefusal::none);
        // The two quotes take the text just past the limit.
        row("over 16 MiB", "\"" + QByteArray(kJsonMaxBytes, 'x') + "\"", 0, JsonRefusal::tooLarge);
    }

    void parseJsonBounded() {
        QFETCH(QByteArray, text);
        QFETCH(int, depth);
        QFETCH(int, refusal);
        // The depth column is not compared for the oversized text.
        if (text.size() <= kJsonMaxBytes)
            QCOMPARE(int(jsonNestingDepth(std::string_view(text.constData(), std::size_t(text.size())))),
                     depth);
        // Starts with a refusal, so the rows that expect none also prove that success overwrites
        // the variable.
        JsonRefusal why = JsonRefusal::malformed;
        const std::optional<Json> parsed = ::parseJsonBounded(text, &why);
        QCOMPARE(int(why), refusal);
        QCOMPARE(parsed.has_value(), refusal == int(JsonRefusal::none));
    }
};

TALLYPORT_GUILESS_TEST(JsonNumTest)
#include "json_num_test.moc"

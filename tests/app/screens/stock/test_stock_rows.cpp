/*
 * Checks how stock rows read from JSON turn into the texts and tones shown to the user, with no
 * server or widget involved. Most cases are tables: a _data slot fills named columns and the slot
 * of the same name fetches them for each row. The JSON cases go through the fromJson readers
 * first, so they also pin how missing, mistyped or textual values are read.
 */
#include "test_registry.h"

#include "api/stock_rows.h"
#include "screens/stock/expiring_screen_state.h"
#include "screens/stock/stock_query_screen_state.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
Json parsed(const QByteArray& json) {
    return Json::parse(json.toStdString());
}
} // namespace

// Lets the tone travel as a column of test data. The macro has to stand at global scope, outside
// the anonymous namespace.
Q_DECLARE_METATYPE(ExpiryText::Tone)

class TestStockRows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void expiryTextAndTone_data();
    void expiryTextAndTone();
    void hitTexts_data();
    void hitTexts();
    void detailSkipsWhatIsNoObjectAndNamesUnnamedWarehouses();
    void expiringSubtitle_data();
    void expiringSubtitle();
};

void TestStockRows::expiryTextAndTone_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<std::optional<qint64>>("days");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<QString>("text");
    QTest::addColumn<ExpiryText::Tone>("tone");
    using Tone = ExpiryText::Tone;
    // Only the first ten characters, the date, may appear in the text.
    const QString dateTime = u"2024-06-30T00:00:00"_s;
    QTest::newRow("12 days left") << dateTime << std::optional<qint64>(12) << false
                                  << u"效期 2024-06-30（还剩 12 天）"_s << Tone::soon;
    QTest::newRow("45 days left") << dateTime << std::optional<qint64>(45) << false << u"效期 2024-06-30"_s
                                  << Tone::far;
    // The flag outranks the day count: 45 days alone would read as far.
    QTest::newRow("expired, whatever the days")
        << dateTime << std::optional<qint64>(45) << true << u"效期 2024-06-30（已过期）"_s << Tone::expired;
    // The limit is inclusive: 30 days is soon and shows the countdown, 31 is far and shows the
    // date alone.
    QTest::newRow("exactly 30 days") << u"2024-06-30"_s << std::optional<qint64>(30) << false
                                     << u"效期 2024-06-30（还剩 30 天）"_s << Tone::soon;
    QTest::newRow("31 days") << u"2024-06-30"_s << std::optional<qint64>(31) << false << u"效期 2024-06-30"_s
                             << Tone::far;
    QTest::newRow("0 days") << u"2024-06-30"_s << std::optional<qint64>(0) << false
                            << u"效期 2024-06-30（还剩 0 天）"_s << Tone::soon;
    // Only the flag makes a batch expired. A negative count without it stays an ordinary
    // countdown.
    QTest::newRow("negative, not flagged") << u"2024-06-30"_s << std::optional<qint64>(-2) << false
                                           << u"效期 2024-06-30（还剩 -2 天）"_s << Tone::soon;
    // An unknown count is not 0: it gives no countdown and the far tone.
    QTest::newRow("days unknown") << u"2024-06-30"_s << std::optional<qint64>() << false
                                  << u"效期 2024-06-30"_s << Tone::far;
    // Eight characters are fewer than the ten a full date takes, and the text must neither be
    // padded nor dropped.
    QTest::newRow("short date kept whole") << u"2024-6-3"_s << std::optional<qint64>(3) << false
                                           << u"效期 2024-6-3（还剩 3 天）"_s << Tone::soon;
    // The word "null" counts as no date, yet the tone still follows the 3 days.
    QTest::newRow("the text null") << u"null"_s << std::optional<qint64>(3) << false << u"无到期日"_s
                                   << Tone::soon;
    QTest::newRow("no date") << QString() << std::optional<qint64>() << false << u"无到期日"_s << Tone::far;
    // The tone reports the expiry even where the text has no date to attach it to.
    QTest::newRow("no date, expired")
        << QString() << std::optional<qint64>() << true << u"无到期日"_s << Tone::expired;
}

// QFETCH looks a column up by name and type, so both must match the addColumn calls.
void TestStockRows::expiryTextAndTone() {
    QFETCH(QString, date);
    QFETCH(std::optional<qint64>, days);
    QFETCH(bool, expired);
    QFETCH(QString, text);
    QFETCH(ExpiryText::Tone, tone);
    const ExpiryText said = expiryText(date, days, expired);
    QCOMPARE(said.text, text);
    QCOMPARE(said.tone, tone);
}

void TestStockRows::hitTexts_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QString>("safety");
    QTest::addColumn<bool>("below");
    // A fraction shows two decimals, 12.5 as 12.50, while whole numbers show none. A safety stock
    // of 0 gives no safety text.
    QTest::newRow("no safety stock") << QByteArray(R"({"total_stock":12.5,"unit":"箱","safety_qty":0})")
                                     << u"库存 12.50 箱"_s << QString() << false;
    QTest::newRow("below safety, numbers as text")
        << QByteArray(R"({"total_stock":"3","unit":"瓶","safety_qty":"10","below_safety":true})")
        << u"库存 3 瓶"_s << u"安全 10"_s << true;
    // The string "true" is not taken as a true flag, although numbers sent as text are accepted.
    // The missing unit leaves the blank after the number in place.
    QTest::newRow("nothing sent") << QByteArray(R"({"below_safety":"true"})") << u"库存 0 "_s << QString()
                                  << false;
}

void TestStockRows::hitTexts() {
    QFETCH(QByteArray, row);
    QFETCH(QString, stock);
    QFETCH(QString, safety);
    QFETCH(bool, below);
    const StockHit hit = StockHit::fromJson(parsed(row));
    QCOMPARE(stockText(hit), stock);
    QCOMPARE(safetyText(hit), safety);
    QCOMPARE(hit.belowSafety, below);
}

// Each list holds three entries. The 7 is skipped among the warehouses, null and "B" among the
// batches, which leaves two and one.
void TestStockRows::detailSkipsWhatIsNoObjectAndNamesUnnamedWarehouses() {
    const StockDetail detail = StockDetail::fromJson(parsed(R"({
        "by_warehouse":[{"warehouse_id":3,"on_hand":10,"locked":2.5,"available":7.5},7,
                        {"warehouse_id":1,"warehouse_name":"总仓"}],
        "batches":[null,{"expiry_date":"2024-06-30","days_to_expiry":12,"quantity":4},"B"]})"));
    QCOMPARE(detail.warehouses.size(), size_t(2));
    // Without a name the title is built from the warehouse id.
    QCOMPARE(detail.warehouses[0].title, u"仓库#3"_s);
    QCOMPARE(detail.warehouses[0].locked, 2.5);
    QCOMPARE(detail.warehouses[0].available, 7.5);
    QCOMPARE(detail.warehouses[1].title, u"总仓"_s);
    QCOMPARE(detail.batches.size(), size_t(1));
    QCOMPARE(detail.batches[0].batchNo, u"-"_s);
    QCOMPARE(detail.batches[0].daysToExpiry, std::optional<qint64>(12));
    // An object where a list is expected reads as no warehouses.
    QVERIFY(StockDetail::fromJson(parsed(R"({"by_warehouse":{"a":1}})")).warehouses.empty());
}

void TestStockRows::expiringSubtitle_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("quantity");
    QTest::newRow("soon") << QByteArray(R"({"batch_no":"B1","expiry_date":"2024-06-30T00:00:00",
        "days_to_expiry":12,"quantity":24,"unit":"箱"})")
                          << u"批次 B1 · 剩 12 天 · 2024-06-30"_s << u"24 箱"_s;
    // The expired flag replaces the day count, so -3 never shows.
    QTest::newRow("expired") << QByteArray(R"({"batch_no":"B2","expiry_date":"2024-06-01",
        "days_to_expiry":-3,"expired":true,"quantity":1.5})")
                             << u"批次 B2 · 已过期 · 2024-06-01"_s << u"1.50 "_s;
    // A missing batch number drops its whole part, separator included. Missing days count as 0
    // here, while expiryText leaves an unknown count out.
    QTest::newRow("no batch, days missing")
        << QByteArray(R"({"expiry_date":"2024-06-30"})") << u"剩 0 天 · 2024-06-30"_s << u"0 "_s;
}

void TestStockRows::expiringSubtitle() {
    QFETCH(QByteArray, row);
    QFETCH(QString, subtitle);
    QFETCH(QString, quantity);
    const ExpiringBatch batch = ExpiringBatch::fromJson(parsed(row));
    // The leading :: is needed because the slot of the same name hides the free function inside
    // this class.
    QCOMPARE(::expiringSubtitle(batch), subtitle);
    QCOMPARE(expiringQuantityText(batch), quantity);
}

TALLYPORT_GUILESS_TEST(TestStockRows)
#include "test_stock_rows.moc"

/*
 * Feeds JSON orders to PurchaseRow and checks the values read from them, the texts derived for the
 * list, the summary over several rows and the ordered facts of the details. No server or widget
 * takes part: a row is parsed, then asked. The two table-driven tests get their cases from the
 * function of the same name ending in _data, which Qt Test runs first.
 */
#include "test_registry.h"

#include "modules/purchases/purchase_row.h"
#include "modules/purchases/purchase_summary.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestPurchaseRow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsTheRow_data();
    void readsTheRow();
    void derivedTexts_data();
    void derivedTexts();
    void summaryOfTheLoadedRows();
    void detailsListTheFactsInOrder();
};

// The column names are the link to readsTheRow: QFETCH and QTEST look them up by text, and the
// types must match. Values are streamed in column order, so a new column needs a value in each
// case below.
void TestPurchaseRow::readsTheRow_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("supplier");
    QTest::addColumn<int>("itemCount");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<bool>("draft");
    QTest::addColumn<bool>("completed");

    // Received, done and completed count as completed; a status without a label, such as done or
    // shipping, shows its raw text.
    QTest::newRow("received counts as completed")
        << QByteArray(R"({"order_no":"PO1","supplier_name":"华润","status":"received","item_count":3})")
        << u"华润"_s << 3 << u"已入库"_s << false << true;
    QTest::newRow("done is completed but has no label of its own")
        << QByteArray(R"({"status":"done","supplier_name":"华润"})") << u"华润"_s << 0 << u"done"_s << false
        << true;
    QTest::newRow("an unknown status shows itself")
        << QByteArray(R"({"status":"shipping","supplier_name":"华润"})") << u"华润"_s << 0 << u"shipping"_s
        << false << false;
    QTest::newRow("draft") << QByteArray(R"({"status":"draft"})") << u"—"_s << 0 << u"草稿"_s << true
                           << false;
    QTest::newRow("the supplier object beats supplier_name")
        << QByteArray(R"({"supplier":{"name":"康师傅"},"supplier_name":"旧名","status":"pending"})")
        << u"康师傅"_s << 0 << u"待入库"_s << false << false;
    QTest::newRow("a supplier object without name falls back")
        << QByteArray(R"({"supplier":{"id":3},"supplier_name":"旧名","status":"void"})") << u"旧名"_s << 0
        << u"已作废"_s << false << false;
    QTest::newRow("no supplier at all") << QByteArray(R"({"supplier":null,"status":"cancelled"})") << u"—"_s
                                        << 0 << u"已取消"_s << false << false;
    QTest::newRow("item_count beats the items")
        << QByteArray(R"({"item_count":5,"items":[{},{}],"status":"approved"})") << u"—"_s << 5 << u"已审核"_s
        << false << false;
    // The text "7" isn't taken as a count, so the two items decide.
    QTest::newRow("items counted when item_count is no number")
        << QByteArray(R"({"item_count":"7","items":[{},{}],"status":"completed"})") << u"—"_s << 2
        << u"已完成"_s << false << true;
    // The object has one entry but is no list, so the count is 0; without a status the text is
    // empty.
    QTest::newRow("items not a list")
        << QByteArray(R"({"items":{"a":1}})") << u"—"_s << 0 << QString() << false << false;
}

void TestPurchaseRow::readsTheRow() {
    QFETCH(QByteArray, json);
    const PurchaseRow row = PurchaseRow::fromJson(Json::parse(json.toStdString()));
    QTEST(row.supplierName, "supplier");
    QTEST(row.itemCount, "itemCount");
    QTEST(row.statusText(), "statusText");
    QTEST(row.isDraft(), "draft");
    QTEST(row.isCompleted(), "completed");
}

void TestPurchaseRow::derivedTexts_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("meta");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("debt");

    // A total given as text is read as a number, and the date loses its time of day.
    QTest::newRow("full row")
        << QByteArray(R"({"order_no":"PO-7","item_count":2,"created_at":"2026-03-05 10:20:00",)"
                      R"("total_amount":"1200.5","debt_amount":0.01})")
        << u"PO-7 · 2 项 · 2026-03-05"_s << u"¥1,200.50"_s << u"欠 ¥0.01"_s;
    // 0.004 would show as ¥0.00, so no debt is shown, while 0.01 above still is. The date 2026-03
    // has no day and is left out of the line.
    QTest::newRow("a debt below half a cent is none")
        << QByteArray(R"({"order_no":"PO-8","created_at":"2026-03","total_amount":5,"debt_amount":0.004})")
        << u"PO-8 · 0 项"_s << u"¥5.00"_s << QString();
    // Missing parts leave no separator behind, so the line is just 1 项.
    QTest::newRow("no number, unreadable amounts")
        << QByteArray(R"({"total_amount":"abc","debt_amount":null,"items":[{}]})") << u"1 项"_s << u"¥0.00"_s
        << QString();
}

void TestPurchaseRow::derivedTexts() {
    QFETCH(QByteArray, json);
    const PurchaseRow row = PurchaseRow::fromJson(Json::parse(json.toStdString()));
    QTEST(row.metaLine(), "meta");
    QTEST(row.totalText(), "total");
    QTEST(row.debtText(), "debt");
}

// Neither drafts nor received orders are in transit, but the unknown status shipping is: 1200 +
// 0.5 gives ¥1,200.50, with the 0.5 read from text. A lone received order leaves both the draft
// and the transit text empty.
void TestPurchaseRow::summaryOfTheLoadedRows() {
    std::vector<PurchaseRow> rows;
    for (const char* json :
         {R"({"status":"pending","total_amount":1200})", R"({"status":"draft","total_amount":300})",
          R"({"status":"received","total_amount":80})", R"({"status":"shipping","total_amount":"0.5"})",
          R"({"status":"draft","total_amount":1})"})
        rows.push_back(PurchaseRow::fromJson(Json::parse(json)));
    const PurchaseSummary summary = PurchaseSummary::of(rows);
    QCOMPARE(summary.countText(), u"当前页 5 单"_s);
    QCOMPARE(summary.draftsText(), u"2 单草稿未提交"_s);
    QCOMPARE(summary.inTransitText(), u"在途 ¥1,200.50"_s);

    const PurchaseSummary settled = PurchaseSummary::of({rows.at(2)});
    QCOMPARE(settled.draftsText(), QString());
    QCOMPARE(settled.inTransitText(), QString());
}

// Unlike the list's line, the details show the creation time as it came, and the debt without 欠 in
// front. With no item_count, the three items give 3.
void TestPurchaseRow::detailsListTheFactsInOrder() {
    const PurchaseRow row = PurchaseRow::fromJson(Json::parse(
        R"({"order_no":"PO-9","supplier_name":"华润","status":"shipping","items":[{},{},{}],)"
        R"("total_amount":1234.5,"paid_amount":"1000","debt_amount":234.5,"created_at":"2026-03-05 10:20"})"));
    const QList<QPair<QString, QString>> expected{
        {u"供应商"_s, u"华润"_s},
        {u"状态"_s, u"shipping"_s},
        {u"商品项数"_s, u"3"_s},
        {u"采购金额"_s, u"¥1,234.50"_s},
        {u"已付金额"_s, u"¥1,000.00"_s},
        {u"欠款"_s, u"¥234.50"_s},
        {u"创建时间"_s, u"2026-03-05 10:20"_s},
    };
    QCOMPARE(row.details(), expected);
}

TALLYPORT_GUILESS_TEST(TestPurchaseRow)
#include "test_purchase_row.moc"

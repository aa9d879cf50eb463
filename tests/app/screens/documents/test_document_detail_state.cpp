/*
 * Checks how a document's JSON turns into the texts of its detail page and how loading behaves on
 * failure, on retry and after the screen has closed. The table-driven tests pair a _data slot,
 * which fills rows, with the slot of the same name that runs once per row. Header and line cases
 * parse JSON directly and call static functions, while the title and loading cases run load()
 * against a scripted HTTP server. In those, the server comes first because the fixture needs its
 * URL, and the state then borrows the fixture's api and host.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "screens/documents/document_detail_state.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
// Takes the bare document, without the "data" envelope that the scripted server answers carry.
DocumentDetail detailOf(const QByteArray& json) {
    return DocumentDetail::fromJson(Json::parse(json.toStdString()));
}

// The header as "label value" lines, in order.
QStringList headerOf(const QByteArray& json) {
    QStringList lines;
    // Before C++23 the temporary from detailOf is gone once the loop body starts, so the rows must
    // not refer into it.
    for (const auto& [label, value] : DocumentDetailState::headerRows(detailOf(json)))
        lines << label + u' ' + value;
    return lines;
}
} // namespace

class TestDocumentDetailState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theTitleIsTheFirstNumberKey_data();
    void theTitleIsTheFirstNumberKey();
    void headerRows_data();
    void headerRows();
    void lines_data();
    void lines();
    void itemsThatAreNotObjectsAreSkipped();
    void aFailedLoadSaysWhyAndTheRetryLoads();
    void anAnswerForAClosedScreenIsDropped();
};

void TestDocumentDetailState::theTitleIsTheFirstNumberKey_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("title");
    // By name check_no sorts before pick_no, and in the next row transfer_no is written before
    // receipt_no, yet neither wins. The keys are tried in a fixed order, not in that of the JSON
    // or the alphabet.
    QTest::newRow("a pick order") << QByteArray(R"({"pick_no":"JH-1","check_no":"PD-1"})") << u"JH-1"_s;
    QTest::newRow("a receipt before anything")
        << QByteArray(R"({"transfer_no":"DB-1","receipt_no":"YS-1"})") << u"YS-1"_s;
    // A null moves the search on to the next key instead of ending it with an empty title.
    QTest::newRow("a null number is no number")
        << QByteArray(R"({"receipt_no":null,"request_no":"BH-1"})") << u"BH-1"_s;
    QTest::newRow("a transfer") << QByteArray(R"({"transfer_no":"DB-1"})") << u"DB-1"_s;
    // "no" is not among the keys tried, so the generic title stays.
    QTest::newRow("none") << QByteArray(R"({"no":"X-1"})") << u"单据详情"_s;
}

void TestDocumentDetailState::theTitleIsTheFirstNumberKey() {
    QFETCH(QByteArray, document);
    QFETCH(QString, title);
    ScriptedHttpServer server;
    server.script("GET", "/api/pda/documents/pick/3",
                  ScriptedAnswer::json(200, "{\"data\":" + document + "}"));
    // The base URL ends in /api and the state's type and id complete the path, so "pick" and 3
    // have to match the script above.
    ScreenScopeFixture f(server.url(u"/api"_s));
    DocumentDetailState state(f.api, f.host, u"pick"_s, 3);
    // Before the load there is no document to take a number from, so the generic title stands in.
    QCOMPARE(state.title(), u"单据详情"_s);
    awaitTask(state.load());
    QCOMPARE(state.title(), title);
}

void TestDocumentDetailState::headerRows_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("rows");
    // The JSON lists its keys in another order than the expected rows, which shows that the row
    // order is fixed. The warehouse comes from the object's name, and 1234.5 is padded to two
    // decimals.
    QTest::newRow("every row, in order")
        << QByteArray(R"({"created_at":"2024-05-01 10:20:00","remark":"加急","reason":"破损",
               "total_amount":1234.5,"warehouse":{"id":1,"name":"总仓"},"customer_name":"张女士",
               "supplier_name":"禾丰","source_no":"CG-9","received_at":"2024-05-02 09:00:00"})")
        << QStringList{u"来源单 CG-9"_s,
                       u"供应商 禾丰"_s,
                       u"客户 张女士"_s,
                       u"仓库 总仓"_s,
                       u"金额 ¥1234.50"_s,
                       u"原因 破损"_s,
                       u"备注 加急"_s,
                       u"创建时间 2024-05-01 10:20:00"_s,
                       u"完成时间 2024-05-02 09:00:00"_s};
    // The warehouse is plain text here, not an object with a name, so it gives no row either.
    QTest::newRow("\"null\" as text, null and empty text are not shown")
        << QByteArray(R"({"remark":"null","reason":null,"source_no":"","warehouse":"总仓"})")
        << QStringList{};
    QTest::newRow("a zero amount is shown")
        << QByteArray(R"({"total_amount":0})") << QStringList{u"金额 ¥0.00"_s};
    // The completion time falls back from a null received_at to picked_at; the next row reaches
    // confirmed_at the same way.
    QTest::newRow("not received yet: when it was picked")
        << QByteArray(R"({"received_at":null,"picked_at":"2024-05-03 11:00:00"})")
        << QStringList{u"完成时间 2024-05-03 11:00:00"_s};
    QTest::newRow("confirmed") << QByteArray(R"({"confirmed_at":"2024-05-04 12:00:00"})")
                               << QStringList{u"完成时间 2024-05-04 12:00:00"_s};
}

void TestDocumentDetailState::headerRows() {
    QFETCH(QByteArray, document);
    QFETCH(QStringList, rows);
    QCOMPARE(headerOf(document), rows);
}

void TestDocumentDetailState::lines_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("secondary");
    // Both quantities are present: picked_qty gives 3 and the 5 is ignored.
    QTest::newRow("the first quantity key wins")
        << QByteArray(R"({"product":{"name":"纯牛奶","unit":"箱"},"picked_qty":3,"quantity":5})")
        << u"纯牛奶"_s << u"3 箱"_s << QString();
    // Fractions get two decimals and whole numbers none. The space before the unit stays when
    // there is no unit, hence "2.50 " with its trailing space.
    QTest::newRow("no name: the product id")
        << QByteArray(R"({"product_id":42,"received_qty":2.5})") << u"商品#42"_s << u"2.50 "_s << QString();
    // The time after the day is cut off. With no quantity key at all the quantity reads 0.
    QTest::newRow("the expiry's day alone")
        << QByteArray(R"({"product":{"name":"饼干"},"expiry_date":"2024-06-30T00:00:00"})") << u"饼干"_s
        << u"0 "_s << u"效期 2024-06-30"_s;
    // A quantity sent as text still counts, and a date shorter than a full day is shown as it is.
    QTest::newRow("batch and a short expiry")
        << QByteArray(R"({"product":{"name":"醋","unit":"瓶"},"actual_qty":"7","batch_no":"B1",
                           "expiry_date":"2024-6"})")
        << u"醋"_s << u"7 瓶"_s << u"批次 B1 · 效期 2024-6"_s;
    // An empty expiry adds neither its label nor the separator dot.
    QTest::newRow("the batch alone") << QByteArray(
                                            R"({"product":{"name":"醋"},"request_qty":1,"batch_no":"B2",
                                                        "expiry_date":""})")
                                     << u"醋"_s << u"1 "_s << u"批次 B2"_s;
}

void TestDocumentDetailState::lines() {
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    QFETCH(QString, quantity);
    QFETCH(QString, secondary);
    const DocumentDetail detail = detailOf("{\"items\":[" + line + "]}");
    // Has to come before the front() calls, which are undefined on an empty container; a failed
    // QCOMPARE leaves the slot.
    QCOMPARE(detail.lines.size(), std::size_t(1));
    QCOMPARE(detail.lines.front().title(), name);
    QCOMPARE(DocumentDetailState::quantityText(detail.lines.front()), quantity);
    QCOMPARE(DocumentDetailState::secondaryText(detail.lines.front()), secondary);
}

void TestDocumentDetailState::itemsThatAreNotObjectsAreSkipped() {
    // Of the five entries 7, null and "x" are dropped, and the last object still becomes the
    // second line.
    const DocumentDetail detail = detailOf(R"({"items":[{"product_id":1},7,null,"x",{"product_id":2}]})");
    QCOMPARE(detail.lines.size(), std::size_t(2));
    QCOMPARE(detail.lines.back().title(), u"商品#2"_s);
    // A single object in place of the array is not read as one line.
    QVERIFY(detailOf(R"({"items":{"product_id":1}})").lines.empty());
}

void TestDocumentDetailState::aFailedLoadSaysWhyAndTheRetryLoads() {
    ScriptedHttpServer server;
    // The answers are used in order: the first load gets the 404, the second the document.
    server.script("GET", "/api/pda/documents/adjust/8",
                  {ScriptedAnswer::json(404, R"({"message":"单据不存在"})"),
                   ScriptedAnswer::json(200, R"({"data":{"adjust_no":"BS-8","status":"confirmed",
                        "items":[{"product":{"name":"醋"},"quantity":2}]}})")});
    ScreenScopeFixture f(server.url(u"/api"_s));
    DocumentDetailState state(f.api, f.host, u"adjust"_s, 8);
    // The state counts as loading from construction on, before load() is called.
    QVERIFY(state.loading());
    awaitTask(state.load());
    QVERIFY(!state.loading());
    // A 404 gives this fixed text, not the message the server sent.
    QCOMPARE(state.error(), std::optional<QString>(u"数据不存在或已被删除"_s));
    QVERIFY(!state.detail());

    // The same state loads again, and success has to clear the earlier error.
    awaitTask(state.load());
    QVERIFY(!state.error());
    QCOMPARE(state.title(), u"BS-8"_s);
    QCOMPARE(state.detail()->status, u"confirmed"_s);
    QCOMPARE(state.detail()->lines.size(), std::size_t(1));
}

void TestDocumentDetailState::anAnswerForAClosedScreenIsDropped() {
    ScriptedHttpServer server;
    server.script("GET", "/api/pda/documents/pick/3",
                  ScriptedAnswer::json(200, R"({"data":{"pick_no":"JH-3"}})").after(100ms));
    ScreenScopeFixture f(server.url(u"/api"_s));
    DocumentDetailState state(f.api, f.host, u"pick"_s, 3);
    // A QCoro task starts running when called, so the request goes out before anything awaits it.
    QCoro::Task<void> loading = state.load();
    QVERIFY(server.waitForRequests(1));
    f.host.shown = false;
    // Awaited to its end even though the answer is dropped, so the coroutine does not outlive the
    // state and server it uses. A task can only be moved.
    awaitTask(std::move(loading));
    QVERIFY(!state.detail());
    QCOMPARE(state.title(), u"单据详情"_s);
}

TALLYPORT_TEST(TestDocumentDetailState)
#include "test_document_detail_state.moc"

/*
 * Runs the PDA and stock count clients against a scripted HTTP server and checks both sides of the
 * exchange: the bytes of the request that went out and what the client made of the answer. Request
 * shapes are table-driven: a map holds the calls by name, and the data rows with the same names
 * hold the method, target and body expected. Further tests cover answers in unexpected shapes,
 * errors, repeated attempts and text placed in a path. Each test function builds its own fixture,
 * so recorded requests and scripted answers do not carry over between rows.
 */
#include "await_task.h"
#include "scripted_http_server.h"
#include "test_registry.h"

#include "api/pda_api.h"
#include "api/stock_count_api.h"

#include <QTest>
#include <QUuid>

#include <functional>
#include <map>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;

namespace {
using Call = std::function<QCoro::Task<void>(PdaApi&)>;

// Drops the result so that operations with different answer types fit the one signature of Call.
// The task is taken by value, so it lives in this coroutine's frame until it has finished.
template <typename T> QCoro::Task<void> ignore(QCoro::Task<T> task) {
    co_await std::move(task);
}

// Builds the line items from JSON text, so a test can state them just as they should appear in the
// request body.
PdaApi::Rows rows(std::initializer_list<const char*> texts) {
    PdaApi::Rows list;
    for (const char* text : texts)
        list.push_back(Json::parse(text));
    return list;
}

// Every operation by name, with the arguments the request-shape table expects.
const std::map<QString, Call>& operations() {
    // Built once, on first use. The keys must match the row names in requestShapes_data() exactly,
    // as the test looks the call up by its row name.
    static const std::map<QString, Call> calls{
        {u"receipts"_s,
         [](PdaApi& a) {
             // No warehouse: the expected target then has no warehouse_id at all, rather than an
             // empty one.
             return ignore(a.receipts(std::nullopt));
         }},
        {u"receipts in warehouse"_s,
         [](PdaApi& a) {
             return ignore(a.receipts(3));
         }},
        {u"pendingSources"_s,
         [](PdaApi& a) {
             return ignore(a.pendingSources(3));
         }},
        {u"createReceipt other"_s,
         [](PdaApi& a) {
             // Without a source document, the expected body leaves source_id out; the next entry
             // supplies it.
             return ignore(a.createReceipt(u"other"_s, 3));
         }},
        {u"createReceipt from source"_s,
         [](PdaApi& a) {
             return ignore(a.createReceipt(u"purchase"_s, 3, 41));
         }},
        {u"receiptDetail"_s,
         [](PdaApi& a) {
             return ignore(a.receiptDetail(7));
         }},
        {u"updateReceiptItems"_s,
         [](PdaApi& a) {
             return ignore(a.updateReceiptItems(7, rows({R"({"id":2,"received_qty":5})"})));
         }},
        {u"completeReceipt"_s,
         [](PdaApi& a) {
             return ignore(a.completeReceipt(7));
         }},
        {u"rejectReceipt"_s,
         [](PdaApi& a) {
             return ignore(a.rejectReceipt(7, u"包装破损"_s));
         }},
        {u"pickList"_s,
         [](PdaApi& a) {
             return ignore(a.pickList(u"pending"_s, 3));
         }},
        {u"pickList all warehouses, no status"_s,
         [](PdaApi& a) {
             // An empty status and a missing warehouse together must leave the path without any
             // query string.
             return ignore(a.pickList(QString(), std::nullopt));
         }},
        {u"pickDetail"_s,
         [](PdaApi& a) {
             return ignore(a.pickDetail(15));
         }},
        {u"scanPickItem"_s,
         [](PdaApi& a) {
             return ignore(a.scanPickItem(15, u"6901234567892"_s));
         }},
        {u"updatePickItems"_s,
         [](PdaApi& a) {
             return ignore(a.updatePickItems(15, rows({R"({"id":1,"picked_qty":2})"})));
         }},
        {u"completePick"_s,
         [](PdaApi& a) {
             return ignore(a.completePick(15));
         }},
        {u"adjustList"_s,
         [](PdaApi& a) {
             return ignore(a.adjustList(3));
         }},
        {u"createAdjust"_s,
         [](PdaApi& a) {
             // The quantity is a fraction on purpose: 1.5 has to reach the body unrounded.
             return ignore(a.createAdjust(
                 u"damage"_s, rows({R"({"product_id":5,"quantity":1.5,"cost_price":2})"}), u"破损"_s, 3));
         }},
        {u"confirmAdjust"_s,
         [](PdaApi& a) {
             return ignore(a.confirmAdjust(9));
         }},
        {u"replenishList"_s,
         [](PdaApi& a) {
             return ignore(a.replenishList(3));
         }},
        {u"replenishSuggest without variant"_s,
         [](PdaApi& a) {
             // The variant is optional. This call and the next differ only in it, and so should
             // their targets.
             return ignore(a.replenishSuggest(12, std::nullopt, 3));
         }},
        {u"replenishSuggest with variant"_s,
         [](PdaApi& a) {
             return ignore(a.replenishSuggest(12, 4, 3));
         }},
        {u"createReplenish"_s,
         [](PdaApi& a) {
             return ignore(a.createReplenish(rows({R"({"product_id":5,"quantity":6})"}), 3));
         }},
        {u"locations"_s,
         [](PdaApi& a) {
             return ignore(a.locations(std::nullopt));
         }},
        {u"saveLocation"_s,
         [](PdaApi& a) {
             // The caller's object is expected as the request body unchanged, with its keys in the
             // order written here.
             return ignore(a.saveLocation(Json::parse(R"({"code":"A-01","warehouse_id":3,"id":8})")));
         }},
        {u"scanLocation"_s,
         [](PdaApi& a) {
             return ignore(a.scanLocation(u"A-01"_s));
         }},
        {u"stockSearch nothing"_s,
         [](PdaApi& a) {
             return ignore(a.stockSearch(false, QString(), std::nullopt));
         }},
        {u"stockSearch everything"_s,
         [](PdaApi& a) {
             // Sets all three filters at once, with a keyword outside ASCII to exercise the
             // percent-encoding of the query.
             return ignore(a.stockSearch(true, u"米"_s, 3));
         }},
        {u"stockDetail"_s,
         [](PdaApi& a) {
             return ignore(a.stockDetail(12));
         }},
        {u"expiringBatches"_s,
         [](PdaApi& a) {
             return ignore(a.expiringBatches(30, 3));
         }},
        {u"documents"_s,
         [](PdaApi& a) {
             return ignore(a.documents(u"YS"_s, u"receipt"_s));
         }},
        {u"documents without filters"_s,
         [](PdaApi& a) {
             return ignore(a.documents(QString(), QString()));
         }},
        {u"documentPage"_s,
         [](PdaApi& a) {
             return ignore(a.documentPage(u"YS"_s, u"pick"_s, 3));
         }},
        {u"documentDetail"_s,
         [](PdaApi& a) {
             return ignore(a.documentDetail(u"receipt"_s, 5));
         }},
        {u"documentDetail with a hostile type"_s,
         [](PdaApi& a) {
             // Holds the three characters that would end a path segment: a slash, a question mark
             // and a hash.
             return ignore(a.documentDetail(u"a/b?c#d"_s, 5));
         }},
        {u"documentDetail with a dot segment"_s,
         [](PdaApi& a) {
             return ignore(a.documentDetail(u".."_s, 5));
         }},
    };
    return calls;
}

// What a test needs to talk to the server. The member order matters: the client is built from the
// server's address and the PDA client from that client, and they are destroyed in reverse.
struct Fixture {
    Fixture()
        : api(server.url(u"/api"_s))
        , pda(api) {
        // Failing requests are repeated after a delay; one millisecond keeps those tests quick.
        api.setRetryBaseDelay(1ms);
    }
    testsupport::ScriptedHttpServer server;
    ErpApiClient api;
    PdaApi pda;
};

// Reduces the tasks to their ids, so that one comparison covers both how many there are and their
// order.
QList<qint64> idsOf(const std::vector<CountTask>& tasks) {
    QList<qint64> ids;
    for (const CountTask& task : tasks)
        ids << task.id;
    return ids;
}
} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestPdaApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestShapes_data();
    void requestShapes();
    void listAnswersAreUnwrapped_data();
    void listAnswersAreUnwrapped();
    void objectAnswersAreUnwrapped_data();
    void objectAnswersAreUnwrapped();
    void failuresPassThroughUnchanged();
    void postsAreSentOnceAndReadsRepeated();
    void adjustCreationCarriesItsIdempotencyKey();
    void typesThatWouldLeaveThePathAreNotSent_data();
    void typesThatWouldLeaveThePathAreNotSent();
    void aHostileTypeStaysOneSegment_data();
    void aHostileTypeStaysOneSegment();
    void documentPagesCarryTheirPaging();
    // The count tasks of the task list.
    void pendingCountTasksArriveAsTypedPages();
    void aCreatedCountTaskIsReadFromItsAnswer_data();
    void aCreatedCountTaskIsReadFromItsAnswer();
};

// The row name picks the call from operations(). Targets and bodies are compared byte by byte, so
// the order of query parameters and of JSON keys is part of what is expected.
void TestPdaApi::requestShapes_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    // The page number is expected even though the call names none.
    QTest::newRow("receipts") << QByteArray("GET") << QByteArray("/api/pda/receipts?page=1") << QByteArray();
    QTest::newRow("receipts in warehouse")
        << QByteArray("GET") << QByteArray("/api/pda/receipts?warehouse_id=3&page=1") << QByteArray();
    QTest::newRow("pendingSources") << QByteArray("GET")
                                    << QByteArray("/api/pda/receipts/pending-sources?warehouse_id=3")
                                    << QByteArray();
    QTest::newRow("createReceipt other") << QByteArray("POST") << QByteArray("/api/pda/receipts")
                                         << QByteArray(R"({"warehouse_id":3,"source_type":"other"})");
    QTest::newRow("createReceipt from source")
        << QByteArray("POST") << QByteArray("/api/pda/receipts")
        << QByteArray(R"({"warehouse_id":3,"source_type":"purchase","source_id":41})");
    QTest::newRow("receiptDetail") << QByteArray("GET") << QByteArray("/api/pda/receipts/7") << QByteArray();
    // A PUT, which the client may repeat after a failure; the picking counterpart below is a POST
    // and is not expected to be repeatable in this table.
    QTest::newRow("updateReceiptItems") << QByteArray("PUT") << QByteArray("/api/pda/receipts/7/items")
                                        << QByteArray(R"({"items":[{"id":2,"received_qty":5}]})");
    // An action without arguments still sends an empty JSON object, not an empty body.
    QTest::newRow("completeReceipt") << QByteArray("POST") << QByteArray("/api/pda/receipts/7/complete")
                                     << QByteArray("{}");
    QTest::newRow("rejectReceipt") << QByteArray("POST") << QByteArray("/api/pda/receipts/7/reject")
                                   << QByteArray(R"({"reason":"包装破损"})");
    // The warehouse comes first in the query although the call passes the status first.
    QTest::newRow("pickList") << QByteArray("GET")
                              << QByteArray("/api/pda/picks?warehouse_id=3&status=pending") << QByteArray();
    QTest::newRow("pickList all warehouses, no status")
        << QByteArray("GET") << QByteArray("/api/pda/picks") << QByteArray();
    QTest::newRow("pickDetail") << QByteArray("GET") << QByteArray("/api/pda/picks/15") << QByteArray();
    QTest::newRow("scanPickItem") << QByteArray("POST") << QByteArray("/api/pda/picks/15/scan")
                                  << QByteArray(R"({"barcode":"6901234567892"})");
    QTest::newRow("updatePickItems") << QByteArray("POST") << QByteArray("/api/pda/picks/15/pick")
                                     << QByteArray(R"({"items":[{"id":1,"picked_qty":2}]})");
    QTest::newRow("completePick") << QByteArray("POST") << QByteArray("/api/pda/picks/15/complete")
                                  << QByteArray("{}");
    QTest::newRow("adjustList") << QByteArray("GET") << QByteArray("/api/pda/adjusts?warehouse_id=3")
                                << QByteArray();
    QTest::newRow("createAdjust")
        << QByteArray("POST") << QByteArray("/api/pda/adjusts")
        << QByteArray(
               R"({"warehouse_id":3,"adjust_type":"damage","reason":"破损","items":[{"product_id":5,"quantity":1.5,"cost_price":2}]})");
    QTest::newRow("confirmAdjust") << QByteArray("POST") << QByteArray("/api/pda/adjusts/9/confirm")
                                   << QByteArray("{}");
    QTest::newRow("replenishList") << QByteArray("GET") << QByteArray("/api/pda/replenish?warehouse_id=3")
                                   << QByteArray();
    QTest::newRow("replenishSuggest without variant")
        << QByteArray("GET") << QByteArray("/api/pda/replenish/suggest?product_id=12&warehouse_id=3")
        << QByteArray();
    // The variant is added after the warehouse, so the rest of the query equals that of the row
    // above.
    QTest::newRow("replenishSuggest with variant")
        << QByteArray("GET")
        << QByteArray("/api/pda/replenish/suggest?product_id=12&warehouse_id=3&variant_id=4") << QByteArray();
    QTest::newRow("createReplenish") << QByteArray("POST") << QByteArray("/api/pda/replenish")
                                     << QByteArray(
                                            R"({"warehouse_id":3,"items":[{"product_id":5,"quantity":6}]})");
    QTest::newRow("locations") << QByteArray("GET") << QByteArray("/api/pda/locations") << QByteArray();
    QTest::newRow("saveLocation") << QByteArray("POST") << QByteArray("/api/pda/locations")
                                  << QByteArray(R"({"code":"A-01","warehouse_id":3,"id":8})");
    QTest::newRow("scanLocation") << QByteArray("GET") << QByteArray("/api/pda/locations/scan?barcode=A-01")
                                  << QByteArray();
    QTest::newRow("stockSearch nothing")
        << QByteArray("GET") << QByteArray("/api/pda/stock/search") << QByteArray();
    // The keyword appears as the three UTF-8 bytes of 米. The safety filter is written as 1 when
    // set and is absent from the row above, where it is false.
    QTest::newRow("stockSearch everything")
        << QByteArray("GET")
        << QByteArray("/api/pda/stock/search?keyword=%E7%B1%B3&warehouse_id=3&below_safety=1")
        << QByteArray();
    QTest::newRow("stockDetail") << QByteArray("GET") << QByteArray("/api/pda/stock/detail?product_id=12")
                                 << QByteArray();
    // The query puts the warehouse before the days, the reverse of the call's arguments.
    QTest::newRow("expiringBatches") << QByteArray("GET")
                                     << QByteArray("/api/pda/stock/expiring?warehouse_id=3&days=30")
                                     << QByteArray();
    // The call passes the keyword first and the type second; swapping them by mistake would show
    // here as type=YS.
    QTest::newRow("documents") << QByteArray("GET")
                               << QByteArray("/api/pda/documents?type=receipt&keyword=YS&page=1")
                               << QByteArray();
    QTest::newRow("documents without filters")
        << QByteArray("GET") << QByteArray("/api/pda/documents?page=1") << QByteArray();
    // The same route as the rows above, but with the page chosen by the caller.
    QTest::newRow("documentPage") << QByteArray("GET")
                                  << QByteArray("/api/pda/documents?type=pick&keyword=YS&page=3")
                                  << QByteArray();
    QTest::newRow("documentDetail") << QByteArray("GET") << QByteArray("/api/pda/documents/receipt/5")
                                    << QByteArray();
    // Data in a path cannot add segments, a query or a fragment.
    QTest::newRow("documentDetail with a hostile type")
        << QByteArray("GET") << QByteArray("/api/pda/documents/a%2Fb%3Fc%23d/5") << QByteArray();
}

void TestPdaApi::requestShapes() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    // Checked before the lookup, as at() would throw for a row without an operation and hide which
    // name was missing.
    QVERIFY2(operations().count(name), "no operation for this row");
    Fixture f;
    // One answer serves all the operations: only the request is examined here, and the results are
    // dropped.
    f.server.setHandler([](const testsupport::RecordedRequest&) {
        return ScriptedAnswer::json(200, R"({"data":{"items":[]}})");
    });
    awaitTask(operations().at(name)(f.pda));
    // Exactly one request, so an operation that quietly sent a second one would fail even if its
    // first was right.
    QCOMPARE(f.server.requestCount(), 1);
    const testsupport::RecordedRequest request = f.server.requests().first();
    QCOMPARE(request.method, method);
    QCOMPARE(request.target, target);
    QCOMPARE(request.body, body);
}

// Each row pairs an answer body with the rows the client should return, written as a JSON array.
void TestPdaApi::listAnswersAreUnwrapped_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("rows");
    // Entries that are not objects, here 7 and null, are left out; the others keep their order.
    QTest::newRow("object rows under data.items")
        << QByteArray(R"({"data":{"items":[{"id":1},7,null,{"id":2}],"total":2}})")
        << QByteArray(R"([{"id":1},{"id":2}])");
    // In this row and the next two the rows are not a list under data.items. That gives an empty
    // list and still counts as success.
    QTest::newRow("array directly under data") << QByteArray(R"({"data":[{"id":1}]})") << QByteArray("[]");
    QTest::newRow("items at the top") << QByteArray(R"({"items":[{"id":1}]})") << QByteArray("[]");
    QTest::newRow("items not a list") << QByteArray(R"({"data":{"items":{"id":1}}})") << QByteArray("[]");
    // An empty body with status 200 is also a success without rows, not an error.
    QTest::newRow("empty answer") << QByteArray() << QByteArray("[]");
}

void TestPdaApi::listAnswersAreUnwrapped() {
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, rows);
    Fixture f;
    f.server.script("GET", "/api/pda/adjusts", ScriptedAnswer::json(200, answer));
    const ApiResult<PdaApi::Rows> result = awaitTask(f.pda.adjustList(std::nullopt));
    QVERIFY(result.isSuccess());
    // The rows are gathered into one array so that a single text comparison covers their number,
    // order and content.
    Json got = Json::array();
    for (const Json& row : result.data())
        got.push_back(row);
    QCOMPARE(QString::fromStdString(got.dump()), QString::fromUtf8(rows));
}

// Each row pairs an answer body with the object expected from it; {} means that no object was
// found.
void TestPdaApi::objectAnswersAreUnwrapped_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("object");
    // Only what is under data is returned, so the message beside it does not appear.
    QTest::newRow("object under data") << QByteArray(R"({"data":{"id":5,"receipt_no":"YS1"},"message":"ok"})")
                                       << QByteArray(R"({"id":5,"receipt_no":"YS1"})");
    // Unlike the answer to creating a count task, an object at the top level is not accepted here.
    QTest::newRow("not wrapped") << QByteArray(R"({"id":5})") << QByteArray("{}");
    QTest::newRow("data is a list") << QByteArray(R"({"data":[{"id":5}]})") << QByteArray("{}");
}

void TestPdaApi::objectAnswersAreUnwrapped() {
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, object);
    Fixture f;
    // The path holds the id that the call below asks for.
    f.server.script("GET", "/api/pda/receipts/5", ScriptedAnswer::json(200, answer));
    const ApiResult<Json> result = awaitTask(f.pda.receiptDetail(5));
    QVERIFY(result.isSuccess());
    QCOMPARE(QString::fromStdString(result.data().dump()), QString::fromUtf8(object));
}

void TestPdaApi::failuresPassThroughUnchanged() {
    Fixture f;
    // A validation answer carries a general message and messages per field; the checks below read
    // the one for the field.
    f.server.script(
        "POST", "/api/pda/adjusts",
        ScriptedAnswer::json(422, R"({"message":"请填写报损原因","errors":{"reason":["请填写报损原因"]}})"));
    // Scripted by path alone: the request that it answers also carries a status in its query.
    f.server.script("GET", "/api/pda/picks",
                    ScriptedAnswer::json(403, R"({"message":"无权访问该门店的数据"})"));
    // Sent without items or a reason, and the refusal still comes from the server: the client
    // passes the call on as it is.
    const ApiResult<Json> created = awaitTask(f.pda.createAdjust(u"damage"_s, {}, QString(), 3));
    QVERIFY(created.isFailure());
    QCOMPARE(created.error()->kind, ApiErrorKind::validation);
    QCOMPARE(created.error()->statusCode, std::optional<int>(422));
    QCOMPARE(created.error()->firstFieldMessage(), std::optional<QString>(u"请填写报损原因"_s));
    const ApiResult<PdaApi::Rows> listed = awaitTask(f.pda.pickList(u"pending"_s, std::nullopt));
    QVERIFY(listed.isFailure());
    // Rows can be read from a failed result too, and are empty.
    QVERIFY(listed.data().empty());
    QCOMPARE(listed.error()->userMessage(), u"无权访问该门店的数据"_s);

    // A page that is not the service's answer (a portal's HTML) is no success.
    f.server.script("GET", "/api/pda/receipts/5", ScriptedAnswer::json(200, "<html></html>"));
    const ApiResult<Json> detail = awaitTask(f.pda.receiptDetail(5));
    QVERIFY(detail.isFailure());
    // The status was 200, so the kind comes from the unreadable body: it is reported as a network
    // failure.
    QCOMPARE(detail.error()->kind, ApiErrorKind::network);
}

void TestPdaApi::postsAreSentOnceAndReadsRepeated() {
    Fixture f;
    // The server fails each time, so the number of requests recorded equals the number of attempts
    // made.
    f.server.setHandler([](const testsupport::RecordedRequest&) { return ScriptedAnswer::json(503, "{}"); });
    // Completing twice would issue the goods twice: one attempt only.
    QCOMPARE(awaitTask(f.pda.completePick(15)).error()->kind, ApiErrorKind::server);
    QCOMPARE(f.server.requestCount("POST", "/api/pda/picks/15/complete"), 1);
    QCOMPARE(awaitTask(f.pda.confirmAdjust(9)).error()->kind, ApiErrorKind::server);
    QCOMPARE(f.server.requestCount("POST", "/api/pda/adjusts/9/confirm"), 1);
    // Reads and the repeatable line update are tried three times.
    QVERIFY(awaitTask(f.pda.pickDetail(15)).isFailure());
    QCOMPARE(f.server.requestCount("GET", "/api/pda/picks/15"), 3);
    // The empty list is enough, since only the number of attempts matters here.
    QVERIFY(awaitTask(f.pda.updateReceiptItems(7, {})).isFailure());
    QCOMPARE(f.server.requestCount("PUT", "/api/pda/receipts/7/items"), 3);
}

// The damage-out screen sends the key of its queued row with its own creation,
// so a service that honours it books the document once.
void TestPdaApi::adjustCreationCarriesItsIdempotencyKey() {
    Fixture f;
    f.server.setHandler([](const testsupport::RecordedRequest&) { return ScriptedAnswer::json(503, "{}"); });
    const QString key = PdaApi::newIdempotencyKey();
    // The key has to parse as a UUID, and two calls in a row must not give the same one.
    QVERIFY(!QUuid::fromString(key).isNull());
    QVERIFY(key != PdaApi::newIdempotencyKey());
    // The same document twice, first with a key and then without, so that the two requests can be
    // compared on the header alone.
    awaitTask(f.pda.createAdjust(u"damage"_s, {}, u"破损"_s, 3, key));
    awaitTask(f.pda.createAdjust(u"damage"_s, {}, u"破损"_s, 3));
    const QList<testsupport::RecordedRequest> sent = f.server.requests("POST", "/api/pda/adjusts");
    // Sent once each, even after a 5xx.
    QCOMPARE(sent.size(), 2);
    // Requests are recorded in the order sent, so index 0 is the call with the key.
    QCOMPARE(sent.at(0).header("Idempotency-Key"), key.toUtf8());
    // Without a key the header is missing altogether, not sent empty.
    QVERIFY(!sent.at(1).hasHeader("Idempotency-Key"));
}

// Types that could not stand as a path segment of their own: the two dot segments and the empty
// string.
void TestPdaApi::typesThatWouldLeaveThePathAreNotSent_data() {
    QTest::addColumn<QString>("type");
    QTest::newRow("parent") << u".."_s;
    QTest::newRow("current") << u"."_s;
    QTest::newRow("empty") << QString();
}

// Regression: "%2E%2E" is decoded and resolved by the URL handling, so
// documentDetail("..", 5) reached "/pda/5".
void TestPdaApi::typesThatWouldLeaveThePathAreNotSent() {
    QFETCH(QString, type);
    Fixture f;
    // The server would answer 200, so a failure below can only come from the client itself.
    f.server.setHandler([](const testsupport::RecordedRequest&) { return ScriptedAnswer::json(200, "{}"); });
    const ApiResult<Json> result = awaitTask(f.pda.documentDetail(type, 5));
    QVERIFY(result.isFailure());
    // Reported as not found, the same kind of error whether the type is a dot segment or empty.
    QCOMPARE(result.error()->kind, ApiErrorKind::notFound);
    // The decisive check: nothing reached the server.
    QCOMPARE(f.server.requestCount(), 0);
}

// Each row pairs a type with the target expected for it. These types can be sent, provided their
// special characters are encoded.
void TestPdaApi::aHostileTypeStaysOneSegment_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("target");
    // The dots may stay as they are: with the slash encoded, "..%2Fx" is one ordinary segment and
    // not a step up.
    QTest::newRow("parent, then another path") << u"../x"_s << QByteArray("/api/pda/documents/..%2Fx/5");
    QTest::newRow("two segments") << u"a/b"_s << QByteArray("/api/pda/documents/a%2Fb/5");
    // Text that looks encoded already has its percent signs encoded again, so decoding it once
    // gives back the original text and not two dots.
    QTest::newRow("encoded dots") << u"%2e%2e"_s << QByteArray("/api/pda/documents/%252e%252e/5");
    QTest::newRow("a query") << u"?q"_s << QByteArray("/api/pda/documents/%3Fq/5");
    QTest::newRow("a fragment") << u"#f"_s << QByteArray("/api/pda/documents/%23f/5");
    // Some URL handling treats a backslash like a slash, so it has to be encoded as well.
    QTest::newRow("a backslash") << u"..\\x"_s << QByteArray("/api/pda/documents/..%5Cx/5");
}

// The type comes from the service's own list: whatever it holds, the request
// goes to the detail route with the type as one segment, never elsewhere.
void TestPdaApi::aHostileTypeStaysOneSegment() {
    QFETCH(QString, type);
    QFETCH(QByteArray, target);
    Fixture f;
    f.server.setHandler([](const testsupport::RecordedRequest&) { return ScriptedAnswer::json(200, "{}"); });
    awaitTask(f.pda.documentDetail(type, 5));
    QCOMPARE(f.server.requestCount(), 1);
    const testsupport::RecordedRequest sent = f.server.requests().first();
    QCOMPARE(sent.target, target);
    // Checks the path as well as the raw target: the fixed parts before and after the type must
    // still be in place.
    QVERIFY2(sent.path.startsWith("/api/pda/documents/") && sent.path.endsWith("/5"), sent.path.constData());
}

void TestPdaApi::documentPagesCarryTheirPaging() {
    Fixture f;
    // The page holds two objects and a stray number, while its total counts rows over all four
    // pages.
    f.server.script("GET", "/api/pda/documents",
                    ScriptedAnswer::json(200, R"({"data":{"items":[{"id":1},7,{"id":2}],
                        "current_page":2,"last_page":4,"total":95}})"));
    const ApiResult<ListPage<Json>> page = awaitTask(f.pda.documentPage(QString(), QString(), 2));
    QVERIFY(page.isSuccess());
    // The number is dropped from the rows, yet the total below stays at the server's 95: it is not
    // recounted.
    QCOMPARE(page.data().rows.size(), std::size_t(2));
    QCOMPARE(page.data().currentPage, 2);
    QCOMPARE(page.data().lastPage, 4);
    QCOMPARE(page.data().total, qint64(95));

    // Rows straight under "data" are not the list's rows.
    f.server.script("GET", "/api/pda/documents", ScriptedAnswer::json(200, R"({"data":[{"id":1}]})"));
    // Expects success with no rows, the same reading of a bare array as in the plain list calls.
    const ApiResult<ListPage<Json>> bare = awaitTask(f.pda.documentPage(QString(), QString(), 1));
    QVERIFY(bare.isSuccess());
    QVERIFY(bare.data().rows.empty());
}

void TestPdaApi::pendingCountTasksArriveAsTypedPages() {
    Fixture f;
    // The two tasks are shaped differently on purpose: the id is a number or a string, the
    // warehouse a nested object or a flat name, and only the first has a number and a date. The
    // trailing 3 is no task. Paging sits under meta here, not beside the rows.
    f.server.script(
        "GET", "/api/stock-counts",
        ScriptedAnswer::json(200, R"({"data":[{"id":7,"check_no":"PD-7","warehouse":{"name":"主仓"},
                        "created_at":"2024-05-01T08:30:00Z"},{"id":"8","warehouse_name":"门店仓"},3],
                        "meta":{"current_page":2,"last_page":3,"total":103}})"));
    // Shares the fixture's client, so its requests land in the same record.
    StockCountApi counts(f.api);
    const ApiResult<ListPage<CountTask>> second = awaitTask(counts.pendingTasks(2));
    QVERIFY(second.isSuccess());
    const ListPage<CountTask>& page = second.data();
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(idsOf(page.rows), (QList<qint64>{7, 8}));
    QCOMPARE(page.rows.at(0).name, u"PD-7"_s);
    QCOMPARE(page.rows.at(0).warehouseName, std::optional<QString>(u"主仓"_s));
    // Only the date part of the timestamp is kept.
    QCOMPARE(page.rows.at(0).createdDate, u"2024-05-01"_s);
    // This task came without a number or a name, so it gets a general title in place of an empty
    // one.
    QCOMPARE(page.rows.at(1).name, u"盘点任务"_s);
    QCOMPARE(page.rows.at(1).warehouseName, std::optional<QString>(u"门店仓"_s));
    QCOMPARE(page.currentPage, 2);
    QCOMPARE(page.lastPage, 3);
    QCOMPARE(page.total, qint64(103));
    // The page size and the status are fixed by the client; the caller chooses only the page.
    QCOMPARE(f.server.requests().last().target,
             QByteArray("/api/stock-counts?status=pending&per_page=50&page=2"));

    // The first page is asked for without a page number.
    awaitTask(counts.pendingTasks(1));
    QCOMPARE(f.server.requests().last().target, QByteArray("/api/stock-counts?status=pending&per_page=50"));

    // Scripting the same route again replaces its earlier answer for the calls that follow.
    f.server.script("GET", "/api/stock-counts", ScriptedAnswer::json(403, R"({"message":"无权查看盘点单"})"));
    const ApiResult<ListPage<CountTask>> refused = awaitTask(counts.pendingTasks(1));
    QVERIFY(refused.isFailure());
    QCOMPARE(refused.error()->displayText(), u"无权查看盘点单"_s);
}

void TestPdaApi::aCreatedCountTaskIsReadFromItsAnswer_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qint64>("id"); // -1: no task
    QTest::addColumn<QString>("name");
    QTest::newRow("under data") << QByteArray(R"({"data":{"id":9,"check_no":"PD-9","warehouse_id":3}})")
                                << qint64(9) << u"PD-9"_s;
    // An object at the top level is accepted as the task when the answer has no data key.
    QTest::newRow("not wrapped") << QByteArray(R"({"id":10,"name":"全盘"})") << qint64(10) << u"全盘"_s;
    QTest::newRow("data not an object") << QByteArray(R"({"data":[{"id":9}]})") << qint64(-1) << QString();
    // The data key is present, so the id beside it is not used: a null there means no task.
    QTest::newRow("data null") << QByteArray(R"({"data":null,"id":9})") << qint64(-1) << QString();
}

void TestPdaApi::aCreatedCountTaskIsReadFromItsAnswer() {
    QFETCH(QByteArray, answer);
    QFETCH(qint64, id);
    QFETCH(QString, name);
    Fixture f;
    f.server.script("POST", "/api/stock-counts", ScriptedAnswer::json(201, answer));
    StockCountApi counts(f.api);
    // The optional tells two outcomes apart: a failed call, and a successful one whose answer held
    // no readable task.
    const ApiResult<std::optional<CountTask>> created =
        awaitTask(counts.createTask(Json{{"warehouse_id", 3}, {"items", Json::array()}}));
    QVERIFY(created.isSuccess());
    // Rows with id -1 expect no task; the others expect one, whose fields are then compared.
    QCOMPARE(created.data().has_value(), id >= 0);
    if (created.data()) {
        QCOMPARE(created.data()->id, id);
        QCOMPARE(created.data()->name, name);
    }
    // The caller's object is sent unchanged, and the empty item list is kept rather than left out.
    QCOMPARE(f.server.requests().first().body, QByteArray(R"({"warehouse_id":3,"items":[]})"));

    // A creation is sent once, even after a server failure.
    f.server.script("POST", "/api/stock-counts", ScriptedAnswer::json(503, "{}"));
    QVERIFY(awaitTask(counts.createTask(Json::object())).isFailure());
    // The count includes the successful creation above: one from there and one failed attempt
    // here. Three attempts at the second would have made it 4.
    QCOMPARE(f.server.requestCount("POST", "/api/stock-counts"), 2);
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
TALLYPORT_GUILESS_TEST(TestPdaApi)
#include "test_pda_api.moc"

/*
 * Drives a StocktakeSession against a scripted HTTP server and a real SQLite file in a home of its
 * own. A test scripts the answers, starts a task to download its lines, records scans by product
 * id and then submits or flushes the stored submissions. Results are checked from three sides: the
 * counters and message the store reports, the rows read over a second connection to the same file,
 * and the requests the server recorded. Routes have to be scripted before the call that uses them,
 * and scripting a route again changes what the next request gets.
 */
#include "await_task.h"
#include "scripted_http_server.h"
#include "test_engine.h"
#include "test_registry.h"

#include "api/api_client.h"
#include "platform/sqlite_client.h"
#include "state/stocktake_schema.h"
#include "state/stocktake_session.h"
#include "util/json_num.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {

ScriptedAnswer json(int status, const char* body) {
    return ScriptedAnswer::json(status, QByteArray(body));
}

// Parses without exceptions: an unreadable body gives a discarded value, which then fails the
// comparison in the test instead of ending the run.
Json bodyOf(const testsupport::RecordedRequest& request) {
    return Json::parse(request.body.toStdString(), nullptr, false);
}

// Three count lines in the shapes the service sends: a nested product, a flat
// line, a product without unit or book quantity.
const char* const kLines = R"([
  {"id":101,"product_id":1,"system_qty":10,
   "product":{"id":1,"name":"可乐","product_code":"SKU-1","barcode":"6901000000011","unit":"瓶"}},
  {"id":102,"product_id":2,"book_qty":"12.5","product_name":"雪碧","sku":"SKU-2","barcode":6901000000028},
  {"id":103,"product":{"id":3,"name":"芬达","barcode":"  ABC-9 "},"actual_qty":4}])";

// Pastes the lines in as raw text, so they must be a complete JSON array. The check id is 7 even
// when the answer is scripted for task 8.
QByteArray checkAnswer(const char* lines) {
    return QByteArray(R"({"data":{"check":{"id":7,"items":)") + lines + "}}}";
}

// A store over the real sqlite service (in a private home) and a client of
// the scripted server; raw() reads and writes the same database file.
struct StoreFixture {
    // An empty home gives the fixture a fresh one. Passing another fixture's home opens the same
    // database file again, which is how the tests imitate a restart.
    explicit StoreFixture(const QString& baseUrl, const QString& home = {})
        : engine(home)
        , api(baseUrl)
        , store(std::make_unique<StocktakeSession>(api, engine.messenger())) {
        // Keeps the pauses short if the client repeats a request, so the scripted 500 and 503
        // answers do not slow the run.
        api.setRetryBaseDelay(1ms);
    }
    // Replies still on their way are delivered while the store exists to take them. The store and
    // the raw connection are then released, and the second drain handles what their release sent,
    // while the engine behind the messenger is still alive.
    ~StoreFixture() {
        testsupport::drainChannels(engine.messenger());
        store.reset();
        rawDb.reset();
        testsupport::drainChannels(engine.messenger());
    }
    // Opens its connection on first use and keeps it. The upgrade tests depend on this being
    // independent of the store: they write an old file through raw() before the store has opened
    // anything.
    platform::SqliteDatabase& raw() {
        if (!rawDb) {
            platform::SqliteClient client(engine.messenger());
            rawDb = std::move(awaitTask(client.open(u"countwell.db"_s)).value());
        }
        return *rawDb;
    }
    // Returns a value, so QVERIFY, which leaves the function with a plain return, cannot be used
    // here. A failing statement ends the whole run through qFatal, which points at broken SQL in
    // the test and not at a wrong result.
    QList<QVariantList> rows(const QString& sql, const QVariantList& arguments = {}) {
        auto answer = awaitTask(raw().query(sql, arguments));
        if (!answer)
            qFatal("query failed: %s", qPrintable(answer.error().message));
        return answer.value().rows();
    }
    void exec(const QString& sql, const QVariantList& arguments = {}) {
        auto answer = awaitTask(raw().execute(sql, arguments));
        if (!answer)
            qFatal("statement failed: %s", qPrintable(answer.error().message));
    }
    // scanned_qty by product id.
    QMap<qint64, double> counts() {
        QMap<qint64, double> map;
        for (const QVariantList& row : rows(u"SELECT id, scanned_qty FROM products"_s))
            map.insert(row.value(0).toLongLong(), row.value(1).toDouble());
        return map;
    }
    // With the default lines the list starts at three products, of which product 3 already has a
    // count of 4; the totals in the tests below include it. A failed QVERIFY in here only leaves
    // this helper: the test is marked as failed but its next lines still run.
    void started(ScriptedHttpServer& server, const char* lines = kLines) {
        server.script("GET", "/api/stock-counts/7", ScriptedAnswer::json(200, checkAnswer(lines)));
        QVERIFY(awaitTask(store->start(7, u"月末盘点"_s, 3, u"主仓"_s)));
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // engine outlives the store and the raw connection that talk through its messenger, and the
    // api outlives the store that uses it. The store does see later changes to api.storeId, which
    // several tests rely on.
    testsupport::TestEngine engine;
    ErpApiClient api;
    std::unique_ptr<StocktakeSession> store;
    std::unique_ptr<platform::SqliteDatabase> rawDb;
};

} // namespace

// Every test builds its own server and fixture, so none depends on rows or counters left by
// another, and they can be run singly or in another order.
class TestStocktakeSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The same three lines are wrapped in three ways, and one set of expectations has to hold for
    // all of them.
    void startStoresTheLinesOfEitherAnswerShape_data();
    void startStoresTheLinesOfEitherAnswerShape();
    void malformedLinesAreStoredWithTheirFallbacks();
    void startAgainKeepsCountsOfTheSameLines();
    void catalogueAdditionsKeepTheirCountsWhenTheTaskStartsAgain();
    void anUnknownBookQuantityStaysUnknown();
    void startReadsEveryPageOfTheLines();
    void failedDownloadKeepsTheLocalList();
    void findByCode_data();
    void findByCode();
    void recordScanAddsOrSetsAndMovesTheCounters();
    void addUnknownProduct();
    void submitUploadsListedItemsAndClearsOnlyWhatWasSent();
    void submitFailureKeepsCountsAndThePendingRow_data();
    void submitFailureKeepsCountsAndThePendingRow();
    void aSubmissionTheServiceAlreadyHasIsDone();
    void aTaskHasOneStoredCountThatEndsOnceHandedIn();
    void storedCountsGoUpInTheStoreTheyWereMadeIn();
    void scanDuringSubmitIsNotCleared();
    void flushPendingIsSingleFlightAndSkipsBadRows();
    void upgradesAVersion1File();
    void upgradesAVersion2FileWithItsRows();
    void everyCodeLookupIsAnIndexSearch();
    void countersAreRightAfterARestart();
    void nothingOpensAfterDispose();
};

void TestStocktakeSession::startStoresTheLinesOfEitherAnswerShape_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("data.check.items") << checkAnswer(kLines);
    QTest::newRow("list envelope") << QByteArray(R"({"data":)") + kLines + "}";
    QTest::newRow("bare array") << QByteArray(kLines);
}

void TestStocktakeSession::startStoresTheLinesOfEitherAnswerShape() {
    QFETCH(QByteArray, answer);
    ScriptedHttpServer server;
    server.script("GET", "/api/stock-counts/7", ScriptedAnswer::json(200, answer));
    StoreFixture f(server.url(u"/api"_s));
    QSignalSpy changed(f.store.get(), &StocktakeSession::changed);

    QVERIFY(awaitTask(f.store->start(7, u"月末盘点"_s, 3, u"主仓"_s)));
    QCOMPARE(f.store->taskId(), std::optional<qint64>(7));
    QCOMPARE(f.store->warehouseId(), std::optional<qint64>(3));
    QCOMPARE(f.store->warehouseName(), std::optional<QString>(u"主仓"_s));
    QVERIFY(!f.store->lastMessage());
    // A lower bound only: the store may signal more often while it starts, but a single signal is
    // not enough.
    QVERIFY(changed.count() >= 2);
    const QByteArray target = server.requests("GET", "/api/stock-counts/7").first().target;
    QVERIFY2(target.contains("warehouse_id=3") && target.contains("per_page=2000"), target.constData());

    const auto rows = f.rows(u"SELECT id, name, sku, barcode, unit, system_qty, scanned_qty, item_id, "
                             "updated_at FROM products ORDER BY id"_s);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].mid(0, 8),
             (QVariantList{1, u"可乐"_s, u"SKU-1"_s, u"6901000000011"_s, u"瓶"_s, 10.0, 0.0, 101}));
    // The flat line gives its book quantity as the text "12.5" and its barcode as a number; they
    // are stored as a real and as text. It names no unit, so the default one is filled in.
    QCOMPARE(rows[1].mid(0, 8),
             (QVariantList{2, u"雪碧"_s, u"SKU-2"_s, u"6901000000028"_s, u"件"_s, 12.5, 0.0, 102}));
    // No book quantity given: unknown, not 0.
    QCOMPARE(rows[2].mid(0, 8),
             (QVariantList{3, u"芬达"_s, QVariant(), u"  ABC-9 "_s, u"件"_s, QVariant(), 4.0, 103}));
    // The bound is in milliseconds since 1970. A time stored in seconds would be about a thousand
    // times smaller and fail here.
    QVERIFY(rows[2].value(8).toLongLong() > 1'700'000'000'000);
    QCOMPARE(f.store->totalCount(), 3);
    QCOMPARE(f.store->scannedCount(), 1);
    QCOMPARE(f.store->scannedQty(), 4.0);
}

// One bad line must not cost the others. The string entry is skipped, and the two objects are
// stored with whatever can be read from them.
void TestStocktakeSession::malformedLinesAreStoredWithTheirFallbacks() {
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    f.started(server, R"([
      "not an object",
      {"product":"not an object","system_qty":"abc","actual_qty":true,"name":null},
      {"id":"105","product_id":"9","system_qty":null,"book_qty":" 3 ","product":{"name":7,"unit":null}}])");
    const auto rows =
        f.rows(u"SELECT id, name, unit, system_qty, scanned_qty, item_id FROM products ORDER BY item_id"_s);
    QCOMPARE(rows.size(), 2);
    // Without any id the row still gets one of its own; nothing else is lost.
    QVERIFY(rows[0].value(0).toLongLong() > 0);
    // A quantity that is present but unreadable, "abc" or true, is stored as 0.0, unlike a null or
    // missing book quantity, which stays unknown.
    QCOMPARE(rows[0].mid(1), (QVariantList{QString(), u"件"_s, 0.0, 0.0, QVariant()}));
    // Ids given as text are read as numbers, and a null system_qty falls back to book_qty, so " 3
    // " is stored as 3.0. The numeric name 7 becomes text.
    QCOMPARE(rows[1], (QVariantList{9, u"7"_s, u"件"_s, 3.0, 0.0, 105}));
    QCOMPARE(f.store->totalCount(), 2);
    QVERIFY(!f.store->lastMessage());
}

void TestStocktakeSession::startAgainKeepsCountsOfTheSameLines() {
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    f.started(server);
    QVERIFY(awaitTask(f.store->recordScan(1, 2)));

    // Line 101 is still there (its local count wins over the service's), 102
    // takes the service's count, 103 is gone, 104 is new.
    f.started(server, R"([
      {"id":101,"product_id":1,"actual_qty":9,"product":{"id":1,"name":"可乐"}},
      {"id":102,"product_id":2,"actual_qty":"5","product_name":"雪碧"},
      {"id":104,"product_id":4,"product_name":"橙汁"}])");
    const QMap<qint64, double> expected{{1, 2.0}, {2, 5.0}, {4, 0.0}};
    QCOMPARE(f.counts(), expected);
    QCOMPARE(f.store->totalCount(), 3);
    // Products 1 and 2 have counts, 2 + 5 = 7, and product 4 has none, so progress is two of the
    // three listed products.
    QCOMPARE(f.store->scannedCount(), 2);
    QCOMPARE(f.store->scannedQty(), 7.0);
    QCOMPARE(f.store->progress(), 2.0 / 3.0);
}

void TestStocktakeSession::catalogueAdditionsKeepTheirCountsWhenTheTaskStartsAgain() {
    // Regression: start() replaced the whole list with the service's lines, so
    // products added from the catalogue vanished with their counts, although
    // the clerk was told counts of the same task are kept.
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    f.started(server);
    // One answer holds both products, so each addUnknownProduct() call has to pick the one whose
    // barcode it was asked for and not simply the first.
    server.script("GET", "/api/products",
                  json(200, R"({"data":[{"id":51,"name":"绿茶","barcode":"6902","unit":"盒"},
                                        {"id":52,"name":"红茶","barcode":"6904"}]})"));
    QVERIFY(awaitTask(f.store->addUnknownProduct(u"6902"_s)));
    QVERIFY(awaitTask(f.store->addUnknownProduct(u"6904"_s)));
    QVERIFY(awaitTask(f.store->recordScan(51, 3)));
    QVERIFY(awaitTask(f.store->recordScan(52, 2)));
    QVERIFY(awaitTask(f.store->recordScan(1, 1)));

    // The same task again: both additions stay, with their counts and codes.
    f.started(server);
    // The service's lines use ids 1 to 3, so id > 50 selects just the additions. Their item_id is
    // NULL, which tells them apart from lines the service knows.
    QCOMPARE(f.rows(u"SELECT id, name, barcode, unit, scanned_qty, item_id FROM products WHERE id > 50 "
                    "ORDER BY id"_s),
             (QList<QVariantList>{{51, u"绿茶"_s, u"6902"_s, u"盒"_s, 3.0, QVariant()},
                                  {52, u"红茶"_s, u"6904"_s, u"件"_s, 2.0, QVariant()}}));
    // Three service lines and two additions. Counted are products 51, 52, 1 and 3, and 3 + 2 + 1 +
    // 4 = 10.
    QCOMPARE(f.store->totalCount(), 5);
    QCOMPARE(f.store->scannedCount(), 4);
    QCOMPARE(f.store->scannedQty(), 10.0);
    QCOMPARE(jsonIntOrNull(jsonAt(*awaitTask(f.store->findByCode(u"6902"_s)), "id")),
             std::optional<qint64>(51));

    // The office put green tea into the task: its count goes to that line,
    // which can be uploaded; red tea is still an addition.
    f.started(server, R"([
      {"id":101,"product_id":1,"system_qty":10,"product":{"id":1,"name":"可乐","barcode":"6901000000011"}},
      {"id":105,"product_id":51,"system_qty":6,"product":{"id":51,"name":"绿茶","barcode":"6902"}}])");
    QCOMPARE(
        f.rows(u"SELECT id, scanned_qty, item_id, system_qty FROM products ORDER BY id"_s),
        (QList<QVariantList>{{1, 1.0, 101, 10.0}, {51, 3.0, 105, 6.0}, {52, 2.0, QVariant(), QVariant()}}));

    // Another task's list does not take them over.
    server.script("GET", "/api/stock-counts/8", ScriptedAnswer::json(200, checkAnswer(kLines)));
    QVERIFY(awaitTask(f.store->start(8, u"复盘"_s, 3, u"主仓"_s)));
    // The count check is what proves the new list was taken: the list held three products before
    // this start as well, so the total alone would not show it.
    QCOMPARE(f.rows(u"SELECT COUNT(*) FROM products WHERE id > 50"_s).first().value(0).toInt(), 0);
    QCOMPARE(f.store->totalCount(), 3);
}

void TestStocktakeSession::anUnknownBookQuantityStaysUnknown() {
    // A blind count sends no book quantity: stored as 0 it showed "账面 0"
    // and a difference the clerk never had.
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    f.started(server, R"([
      {"id":101,"product_id":1,"system_qty":null,"actual_qty":null,"product":{"id":1,"name":"可乐","barcode":"6901"}},
      {"id":102,"product_id":2,"system_qty":0,"product":{"id":2,"name":"雪碧","barcode":"6902"}},
      {"id":103,"product_id":3,"system_qty":"7","product":{"id":3,"name":"芬达","barcode":"6903"}}])");
    // Null, 0 and "7" have to stay three different things in the table: unknown, a real zero and a
    // number given as text.
    QCOMPARE(f.rows(u"SELECT id, system_qty FROM products ORDER BY id"_s),
             (QList<QVariantList>{{1, QVariant()}, {2, 0.0}, {3, 7.0}}));

    const std::optional<Json> blind = awaitTask(f.store->findByCode(u"6901"_s));
    QVERIFY(blind);
    // The key itself has to be there with a null value, so that whoever shows the product can tell
    // an unknown book quantity from 0.
    QVERIFY(blind->contains("system_qty"));
    QVERIFY(jsonAt(*blind, "system_qty").is_null());
    QCOMPARE(jsonDoubleOrNull(jsonAt(*awaitTask(f.store->findByCode(u"6902"_s)), "system_qty")),
             std::optional<double>(0.0));
    QCOMPARE(jsonDoubleOrNull(jsonAt(*awaitTask(f.store->findByCode(u"6903"_s)), "system_qty")),
             std::optional<double>(7.0));

    // Counting it and starting again keeps it unknown.
    QVERIFY(awaitTask(f.store->recordScan(1, 2)));
    // The answer now has a single line, so products 2 and 3 leave the table and the query can do
    // without a WHERE.
    f.started(server, R"([{"id":101,"product_id":1,"system_qty":null,"product":{"id":1,"name":"可乐"}}])");
    QCOMPARE(f.rows(u"SELECT system_qty, scanned_qty FROM products"_s),
             (QList<QVariantList>{{QVariant(), 2.0}}));
}

void TestStocktakeSession::startReadsEveryPageOfTheLines() {
    // A service that splits a task's lines into pages: the first page alone
    // left the other products out of the count without a word.
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    // Wraps some lines as page number of last. The per_page of 2 and total of 5 are the same on
    // each page, as a service with a smaller page limit than the one asked for would send them.
    auto page = [](int number, int last, const char* lines) {
        return ScriptedAnswer::json(200, QByteArray(R"({"data":{"check":{"id":7,"items":)") + lines +
                                             R"(},"current_page":)" + QByteArray::number(number) +
                                             R"(,"last_page":)" + QByteArray::number(last) +
                                             R"(,"per_page":2,"total":5}})");
    };
    // The answers are handed out in order, one for each request, so this only works if the pages
    // are asked for one after another from the first.
    server.script(
        "GET", "/api/stock-counts/7",
        {page(1, 3, R"([{"id":101,"product_id":1,"system_qty":1},{"id":102,"product_id":2,"system_qty":2}])"),
         page(2, 3, R"([{"id":103,"product_id":3,"system_qty":3},{"id":104,"product_id":4,"system_qty":4}])"),
         page(3, 3, R"([{"id":105,"product_id":5,"system_qty":5}])")});
    QVERIFY(awaitTask(f.store->start(7, u"月末盘点"_s, 3, u"主仓"_s)));
    QVERIFY(!f.store->lastMessage());
    QCOMPARE(f.store->totalCount(), 5);
    QCOMPARE(f.rows(u"SELECT item_id FROM products ORDER BY id"_s),
             (QList<QVariantList>{{101}, {102}, {103}, {104}, {105}}));
    const auto requests = server.requests("GET", "/api/stock-counts/7");
    // Exactly three: the last_page of 3 ends the reading, without a further request to find an
    // empty page.
    QCOMPARE(requests.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QUrlQuery sent(QUrl(QString::fromUtf8(requests.at(i).target)));
        // The first request carries no page number at all; the next two ask for 2 and 3. The page
        // size and the warehouse are repeated each time, since a page read with other filters
        // would belong to another list.
        QCOMPARE(sent.queryItemValue(u"page"_s), i == 0 ? QString() : QString::number(i + 1));
        QCOMPARE(sent.queryItemValue(u"per_page"_s), u"2000"_s);
        QCOMPARE(sent.queryItemValue(u"warehouse_id"_s), u"3"_s);
    }

    // A page that cannot be read, or a service that answers the first page
    // again, leaves the list as it was: half a list is no list.
    QVERIFY(awaitTask(f.store->recordScan(2, 1)));
    const QMap<qint64, double> before = f.counts();
    // Two ways for page 2 to fail: an error status, and an answer that says it is page 1 again. In
    // both cases page 1 was read well and holds only product 1, so storing it early would shrink
    // the list from five products to one.
    for (const ScriptedAnswer& second : {ScriptedAnswer::json(500, "{}"), page(1, 2, "[]")}) {
        server.script("GET", "/api/stock-counts/7", {page(1, 2, R"([{"id":101,"product_id":1}])"), second});
        // start() still succeeds, because the clerk can go on with the list in the table; only the
        // message tells that the download failed.
        QVERIFY(awaitTask(f.store->start(7, u"月末盘点"_s, 3, u"主仓"_s)));
        QCOMPARE(f.store->lastMessage(), std::optional<QString>(u"商品清单拉取失败，使用本地缓存继续"_s));
        QCOMPARE(f.counts(), before);
        QCOMPARE(f.store->totalCount(), 5);
    }
}

// A failed download still switches to the new task. Task 8 becomes the current one, while the list
// and the counts stay those loaded for task 7.
void TestStocktakeSession::failedDownloadKeepsTheLocalList() {
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    f.started(server);
    QVERIFY(awaitTask(f.store->recordScan(2, 3)));
    const QMap<qint64, double> before = f.counts();

    server.script("GET", "/api/stock-counts/8", json(500, "{}"));
    QVERIFY(awaitTask(f.store->start(8, u"复盘"_s, std::nullopt, std::nullopt)));
    QCOMPARE(f.store->taskId(), std::optional<qint64>(8));
    QVERIFY(!f.store->warehouseId());
    QCOMPARE(f.store->lastMessage(), std::optional<QString>(u"商品清单拉取失败，使用本地缓存继续"_s));
    QCOMPARE(f.counts(), before);
    QCOMPARE(f.store->totalCount(), 3);
    // Product 2 with the scan of 3, and product 3 with the 4 it came with.
    QCOMPARE(f.store->scannedCount(), 2);
    // Without a warehouse the parameter is left out of the request altogether, not sent empty.
    QVERIFY(!server.requests("GET", "/api/stock-counts/8").first().target.contains("warehouse_id"));
}

// The first nine rows use the usual three lines. The rows with lookalikes set use four products
// whose codes collide once case or leading zeros are ignored, so they show which form is tried
// first.
void TestStocktakeSession::findByCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<qint64>("id"); // 0: nothing found
    QTest::addColumn<bool>("lookalikes");
    QTest::newRow("barcode") << u"6901000000011"_s << qint64(1) << false;
    QTest::newRow("product code") << u"SKU-2"_s << qint64(2) << false;
    QTest::newRow("spaces around the scan") << u"  SKU-1 "_s << qint64(1) << false;
    // The stored barcode is "  ABC-9 ", so both the spaces around it and its case have to be
    // ignored to find product 3.
    QTest::newRow("stored with spaces and capitals") << u"abc-9"_s << qint64(3) << false;
    QTest::newRow("product code in lower case") << u"sku-2"_s << qint64(2) << false;
    QTest::newRow("extra leading zeros") << u"0006901000000028"_s << qint64(2) << false;
    // Dropping the leading zeros would leave nothing of this code, and an empty code must not
    // match a product.
    QTest::newRow("only zeros") << u"000"_s << qint64(0) << false;
    QTest::newRow("unknown") << u"999"_s << qint64(0) << false;
    QTest::newRow("blank") << u"   "_s << qint64(0) << false;
    // Codes that differ only in case or leading zeros: the code as stored
    // wins over its case-folded form, which wins over it without zeros.
    QTest::newRow("as stored before folded") << u"abc"_s << qint64(11) << true;
    QTest::newRow("as stored, capitals") << u"ABC"_s << qint64(10) << true;
    // Neither "ABC" nor "abc" is stored as "aBc", but both match it once folded. The lowest id,
    // 10, decides.
    QTest::newRow("folded only: lowest id") << u"aBc"_s << qint64(10) << true;
    QTest::newRow("as stored before without zeros") << u"0042"_s << qint64(12) << true;
    // Dropping the zeros gives "42", which is product 13. Product 12 is stored as "0042" and is
    // not found, because zeros are dropped from the scanned code and not from the stored one.
    QTest::newRow("without zeros") << u"00042"_s << qint64(13) << true;
    // Only one step of leniency at a time: without its zero the code is "aBc", which is compared
    // as it stands and matches neither "ABC" nor "abc".
    QTest::newRow("without zeros, not folded") << u"0aBc"_s << qint64(0) << true;
}

void TestStocktakeSession::findByCode() {
    QFETCH(QString, code);
    QFETCH(qint64, id);
    QFETCH(bool, lookalikes);
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    f.started(server, lookalikes ? R"([
      {"id":201,"product_id":10,"product":{"id":10,"name":"大写","barcode":"ABC"}},
      {"id":202,"product_id":11,"product":{"id":11,"name":"小写","barcode":"abc"}},
      {"id":203,"product_id":12,"product":{"id":12,"name":"带零","sku":"0042"}},
      {"id":204,"product_id":13,"product":{"id":13,"name":"不带零","barcode":"42"}}])"
                                 : kLines);
    const std::optional<Json> row = awaitTask(f.store->findByCode(code));
    // Keeps two results apart: 0 means nothing was found, and -1 means a row came back without a
    // readable id, which no data row expects.
    QCOMPARE(row ? jsonIntOrNull(jsonAt(*row, "id")).value_or(-1) : 0, id);
    if (row) {
        QVERIFY(row->contains("system_qty") && row->contains("scanned_qty") && row->contains("item_id"));
        QVERIFY(jsonAt(*row, "name").is_string());
    }
}

void TestStocktakeSession::recordScanAddsOrSetsAndMovesTheCounters() {
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    f.started(server);
    // Set up after the start, so the spy counts only the signals of the scans.
    QSignalSpy changed(f.store.get(), &StocktakeSession::changed);

    QVERIFY(awaitTask(f.store->recordScan(1, 1)));
    QVERIFY(awaitTask(f.store->recordScan(1, 1)));
    QCOMPARE(f.counts().value(1), 2.0);
    QCOMPARE(f.store->scannedCount(), 2); // products 1 and 3
    QCOMPARE(f.store->scannedQty(), 6.0);

    // With false as the last argument the quantity replaces the count instead of adding to it:
    // product 1 goes from 2 to 7.5, and the total to 7.5 + 4 = 11.5.
    QVERIFY(awaitTask(f.store->recordScan(1, 7.5, false)));
    QCOMPARE(f.counts().value(1), 7.5);
    QCOMPARE(f.store->scannedQty(), 11.5);
    // Setting a count to 0 takes the product out of the counted ones, so the counter has to go
    // down as well as up.
    QVERIFY(awaitTask(f.store->recordScan(3, 0, false)));
    QCOMPARE(f.store->scannedCount(), 1);
    QCOMPARE(f.store->scannedQty(), 7.5);
    // One signal for each of the four scans so far.
    QCOMPARE(changed.count(), 4);
    const qint64 updatedAt =
        f.rows(u"SELECT updated_at FROM products WHERE id = 3"_s).first().value(0).toLongLong();
    QVERIFY(updatedAt > 1'700'000'000'000);

    QVERIFY(!awaitTask(f.store->recordScan(99, 1))); // not in the list: nothing counted
    QCOMPARE(f.store->scannedCount(), 1);

    // The counters kept along the way are what the table says.
    StoreFixture fresh(server.url(u"/api"_s), f.engine.homeDir());
    awaitTask(fresh.store->loadCounters());
    QCOMPARE(fresh.store->scannedCount(), f.store->scannedCount());
    QCOMPARE(fresh.store->scannedQty(), f.store->scannedQty());
    QCOMPARE(fresh.store->totalCount(), 3);
}

void TestStocktakeSession::addUnknownProduct() {
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    // Without a task the call is refused before any request is sent.
    QVERIFY(!awaitTask(f.store->addUnknownProduct(u"6902"_s)));
    QCOMPARE(f.store->lastMessage(), std::optional<QString>(u"请先开始一次盘点任务"_s));
    QCOMPARE(server.requestCount(), 0);

    f.started(server);
    // The answer has its products one level deeper, in data.data. Product 50 is there because its
    // barcode, "69020", starts with the code searched for: a partial match must not be taken.
    server.script("GET", "/api/products",
                  json(200, R"({"data":{"data":[{"id":50,"name":"别的","barcode":"69020"},
                   {"id":51,"name":"绿茶","product_code":"G-1","barcode":"6902","unit":"盒"},
                   {"id":1,"name":"可乐新名","barcode":"COLA-X"},
                   {"id":0,"name":"坏","barcode":"BAD"}]}})"));
    QVERIFY(awaitTask(f.store->addUnknownProduct(u" 6902 "_s)));
    QVERIFY(!f.store->lastMessage());
    const QUrlQuery sent(QUrl(QString::fromUtf8(server.requests("GET", "/api/products").first().target)));
    // The keyword goes out as it was scanned, spaces included, while the comparison with the
    // products in the answer ignores them.
    QCOMPARE(sent.queryItemValue(u"keyword"_s, QUrl::FullyDecoded), u" 6902 "_s);
    QCOMPARE(sent.queryItemValue(u"per_page"_s), u"10"_s);
    QCOMPARE(sent.queryItemValue(u"warehouse_id"_s), u"3"_s);
    QCOMPARE(
        f.rows(u"SELECT name, sku, unit, system_qty, scanned_qty, item_id FROM products WHERE id = 51"_s),
        // No book quantity: the catalogue has none for this count.
        (QList<QVariantList>{{u"绿茶"_s, u"G-1"_s, u"盒"_s, QVariant(), 0.0, QVariant()}}));
    QCOMPARE(f.store->totalCount(), 4);

    // Regression: replacing a listed product dropped its count line and its
    // count. It keeps both (and its name); the catalogue's code is taken so
    // the scanned code finds it.
    QVERIFY(awaitTask(f.store->recordScan(1, 2)));
    // The scan "cola-x" matches the catalogue's "COLA-X" regardless of case. The product is
    // already listed as number 1, so the row is updated and the total stays at 4.
    QVERIFY(awaitTask(f.store->addUnknownProduct(u"cola-x"_s)));
    QCOMPARE(f.rows(u"SELECT name, barcode, scanned_qty, item_id, system_qty FROM products WHERE id = 1"_s),
             (QList<QVariantList>{{u"可乐"_s, u"COLA-X"_s, 2.0, 101, 10.0}}));
    QCOMPARE(f.store->totalCount(), 4);

    // The same scripted answer still lists four products, but none has this code, so an answer
    // with products in it is not enough.
    QVERIFY(!awaitTask(f.store->addUnknownProduct(u"7777"_s)));
    QCOMPARE(f.store->lastMessage(), std::optional<QString>(u"云端商品库里也没有条码 7777"_s));
    // This code does match a product, but one with id 0. It is refused with a message of its own,
    // since the table needs a real product id.
    QVERIFY(!awaitTask(f.store->addUnknownProduct(u"bad"_s)));
    QCOMPARE(f.store->lastMessage(), std::optional<QString>(u"商品数据异常"_s));
    // When the service refuses the search, its own message is shown.
    server.script("GET", "/api/products", json(403, R"({"message":"无权查看商品"})"));
    QVERIFY(!awaitTask(f.store->addUnknownProduct(u"6902"_s)));
    QCOMPARE(f.store->lastMessage(), std::optional<QString>(u"无权查看商品"_s));
    QCOMPARE(f.store->totalCount(), 4);
}

void TestStocktakeSession::submitUploadsListedItemsAndClearsOnlyWhatWasSent() {
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    f.started(server);
    server.script("GET", "/api/products",
                  json(200, R"({"data":[{"id":60,"name":"补录","barcode":"6903"}]})"));
    // Product 60 comes from the catalogue and has no item id, so its count has no line of the
    // service to go to.
    QVERIFY(awaitTask(f.store->addUnknownProduct(u"6903"_s)));
    QVERIFY(awaitTask(f.store->recordScan(1, 2)));
    QVERIFY(awaitTask(f.store->recordScan(60, 1)));
    server.script("PUT", "/api/stock-counts/7/items", json(200, "{}"));
    server.script("POST", "/api/stock-counts/7/submit", json(200, "{}"));

    QVERIFY(awaitTask(f.store->submit()));
    const Json put = bodyOf(server.requests("PUT", "/api/stock-counts/7/items").first());
    QCOMPARE(QString::fromStdString(put.dump()),
             uR"({"items":[{"id":101,"actual_qty":2.0},{"id":103,"actual_qty":4.0}]})"_s);
    QCOMPARE(server.requestCount("POST", "/api/stock-counts/7/submit"), 1);
    // The submission succeeds, but the message names the one product that was left out.
    QCOMPARE(f.store->lastMessage(), std::optional<QString>(u"有 1 项清单外商品无法上传差异，其余已提交"_s));
    QVERIFY(!f.store->flushing());
    // Looks at the whole table, so the count of product 60 is back at 0 too, not only the two that
    // were uploaded.
    QCOMPARE(f.rows(u"SELECT COUNT(*) FROM products WHERE scanned_qty <> 0"_s).first().value(0).toInt(), 0);
    QCOMPARE(f.rows(u"SELECT COUNT(*) FROM pending"_s).first().value(0).toInt(), 0);
    QCOMPARE(f.store->scannedCount(), 0);
    QCOMPARE(f.store->scannedQty(), 0.0);
    QCOMPARE(f.store->pendingCount(), 0);

    f.store->end();
    QVERIFY(!f.store->taskId() && !f.store->warehouseId() && !f.store->taskName());
    QCOMPARE(f.store->totalCount(), 0);
    // With no products left, progress is 0.0 and not the result of dividing by zero.
    QCOMPARE(f.store->progress(), 0.0);
    QVERIFY(!awaitTask(f.store->submit()));
    QCOMPARE(f.store->lastMessage(), std::optional<QString>(u"没有进行中的盘点任务"_s));
}

// Each row breaks the submission at another point: the upload of the items, the service itself,
// the final submit, or before any request because no counted product has a line id.
void TestStocktakeSession::submitFailureKeepsCountsAndThePendingRow_data() {
    QTest::addColumn<int>("putStatus");
    QTest::addColumn<int>("submitStatus");
    QTest::addColumn<bool>("onlyLocalProducts");
    QTest::addColumn<QString>("message");
    QTest::newRow("items refused") << 422 << 200 << false << u"盘点单已关闭"_s;
    // The scripted body carries the same message as in the other rows, but for a 503 the general
    // text is expected instead.
    QTest::newRow("service down") << 503 << 200 << false << u"服务暂时不可用，请稍后重试"_s;
    QTest::newRow("submit refused") << 200 << 422 << false << u"盘点单已关闭"_s;
    QTest::newRow("no service line") << 200 << 200 << true
                                     << u"盘点明细缺少服务端记录，请重新下载任务后再盘点"_s;
}

void TestStocktakeSession::submitFailureKeepsCountsAndThePendingRow() {
    QFETCH(int, putStatus);
    QFETCH(int, submitStatus);
    QFETCH(bool, onlyLocalProducts);
    QFETCH(QString, message);
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    f.started(server, onlyLocalProducts ? "[]" : kLines);
    if (onlyLocalProducts) {
        // With an empty list there is nothing to submit, and no pending row may be written for it.
        QVERIFY(!awaitTask(f.store->submit()));
        QCOMPARE(f.store->lastMessage(), std::optional<QString>(u"还没有盘点任何商品"_s));
        QCOMPARE(f.rows(u"SELECT COUNT(*) FROM pending"_s).first().value(0).toInt(), 0);
        server.script("GET", "/api/products", json(200, R"([{"id":60,"name":"补录","barcode":"6903"}])"));
        QVERIFY(awaitTask(f.store->addUnknownProduct(u"6903"_s)));
    }
    QVERIFY(awaitTask(f.store->recordScan(onlyLocalProducts ? 60 : 1, 2)));
    // Product 3 counts 4 in the cases with the service's lines, so the snapshot there holds two
    // counts, not only the scan just made.
    const QMap<qint64, double> before = f.counts();
    server.script("PUT", "/api/stock-counts/7/items", json(putStatus, R"({"message":"盘点单已关闭"})"));
    server.script("POST", "/api/stock-counts/7/submit", json(submitStatus, R"({"message":"盘点单已关闭"})"));

    QVERIFY(!awaitTask(f.store->submit()));
    QCOMPARE(f.store->lastMessage(), std::optional<QString>(message));
    QVERIFY(!f.store->flushing());
    QCOMPARE(f.counts(), before);
    const auto pending = f.rows(u"SELECT task_id, payload FROM pending"_s);
    QCOMPARE(pending.size(), 1);
    QCOMPARE(pending.first().value(0).toLongLong(), 7);
    const Json payload = Json::parse(pending.first().value(1).toString().toStdString());
    QCOMPARE(payload.value("task_id", 0), 7);
    QCOMPARE(payload.value("warehouse_id", 0), 3);
    // The stored payload keeps a counted product even when it has no line id: one item for product
    // 60 alone, otherwise two for products 1 and 3.
    QCOMPARE(payload["items"].size(), onlyLocalProducts ? 1u : 2u);
    QCOMPARE(f.store->pendingCount(), 1);
    // With no line id to send, the failure has to come before the upload, although the server
    // would have answered 200.
    if (onlyLocalProducts)
        QCOMPARE(server.requestCount("PUT", "/api/stock-counts/7/items"), 0);
}

void TestStocktakeSession::aSubmissionTheServiceAlreadyHasIsDone() {
    // The first attempt landed but its answer was lost; the repeat hears 409.
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    f.started(server);
    QVERIFY(awaitTask(f.store->recordScan(1, 2)));
    server.script("PUT", "/api/stock-counts/7/items", json(200, "{}"));
    server.script("POST", "/api/stock-counts/7/submit",
                  json(409, R"({"message":"盘点单已提交，请勿重复提交"})"));
    // A 409 to the final submit counts as success: the pending row goes and the counts are cleared
    // as after a 200.
    QVERIFY(awaitTask(f.store->submit()));
    QCOMPARE(f.store->pendingCount(), 0);
    QCOMPARE(f.rows(u"SELECT COUNT(*) FROM pending"_s).first().value(0).toInt(), 0);
    QCOMPARE(f.store->scannedCount(), 0);
}

void TestStocktakeSession::aTaskHasOneStoredCountThatEndsOnceHandedIn() {
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    f.started(server);
    QVERIFY(awaitTask(f.store->recordScan(1, 2)));

    // Regression: each failed submission added a row; the older one could
    // only ever be refused once the newer went up. The newer replaces it.
    server.script("PUT", "/api/stock-counts/7/items", json(503, "{}"));
    QVERIFY(!awaitTask(f.store->submit()));
    // Adds to the 2 that the failed submission left in place, so the second payload must hold 5.
    QVERIFY(awaitTask(f.store->recordScan(1, 3)));
    QVERIFY(!awaitTask(f.store->submit()));
    const auto stored = f.rows(u"SELECT task_id, payload FROM pending"_s);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(jsonDoubleOrNull(
                 Json::parse(stored.first().value(1).toString().toStdString())["items"][0]["actual_qty"]),
             std::optional<double>(5.0));
    // Counts the pending rows anew from the file, to show that the counter and the table agree.
    awaitTask(f.store->loadCounters());
    QCOMPARE(f.store->pendingCount(), 1);

    // Regression: a 409 to the upload (the task was handed in already) kept
    // the row for good, sent again on every upload. It is done.
    server.script("PUT", "/api/stock-counts/7/items",
                  json(409, R"({"message":"盘点单已提交，不能再修改盘点数量"})"));
    // A 409 to the items ends the row at once: it is neither given up nor followed by the final
    // submit.
    awaitTask(f.store->flushPending());
    QCOMPARE(f.rows(u"SELECT COUNT(*) FROM pending"_s).first().value(0).toInt(), 0);
    QCOMPARE(f.store->pendingCount(), 0);
    QCOMPARE(f.store->failedCount(), 0);
    QCOMPARE(server.requestCount("POST", "/api/stock-counts/7/submit"), 0);
    // Remembers the number of uploads so far, so the next flush can be shown to send nothing once
    // the table is empty.
    const int puts = server.requestCount("PUT", "/api/stock-counts/7/items");
    awaitTask(f.store->flushPending());
    QCOMPARE(server.requestCount("PUT", "/api/stock-counts/7/items"), puts);

    // Submitting into a task handed in before ends the same way, and says
    // that these counts did not go up.
    QVERIFY(awaitTask(f.store->submit()));
    QCOMPARE(f.store->lastMessage(), std::optional<QString>(u"该盘点单此前已提交，本次盘点数量未再上传"_s));
    QCOMPARE(f.store->pendingCount(), 0);
    QCOMPARE(f.store->scannedCount(), 0);
    QCOMPARE(server.requestCount("POST", "/api/stock-counts/7/submit"), 0);
}

void TestStocktakeSession::storedCountsGoUpInTheStoreTheyWereMadeIn() {
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    // Set before the submission, because the pending row notes the store at that moment.
    f.api.storeId = 1;
    f.started(server);
    QVERIFY(awaitTask(f.store->recordScan(1, 2)));
    server.script("PUT", "/api/stock-counts/7/items", json(503, "{}"));
    QVERIFY(!awaitTask(f.store->submit()));
    QCOMPARE(f.rows(u"SELECT store_id FROM pending"_s), (QList<QVariantList>{{1}}));
    QCOMPARE(server.requests("PUT", "/api/stock-counts/7/items").first().header("X-Store-Id"),
             QByteArray("1"));

    // Regression: the upload went with the store signed in at upload time,
    // booking the count into another store's task list.
    f.api.storeId = 2;
    server.script("PUT", "/api/stock-counts/7/items", json(200, "{}"));
    server.script("POST", "/api/stock-counts/7/submit", json(200, "{}"));
    awaitTask(f.store->flushPending());
    QCOMPARE(f.store->pendingCount(), 0);
    QCOMPARE(server.requests("PUT", "/api/stock-counts/7/items").last().header("X-Store-Id"),
             QByteArray("1"));
    QCOMPARE(server.requests("POST", "/api/stock-counts/7/submit").last().header("X-Store-Id"),
             QByteArray("1"));

    // A count that store refuses for good is kept, said, and not sent again.
    QVERIFY(awaitTask(f.store->recordScan(1, 4)));
    // Goes back to store 1 and fails with a 503, so that a row for store 1 is waiting when the
    // user is in store 2 again.
    f.api.storeId = 1;
    server.script("PUT", "/api/stock-counts/7/items", json(503, "{}"));
    QVERIFY(!awaitTask(f.store->submit()));
    f.api.storeId = 2;
    // A 503 leaves the row to be sent again, while a 403 is final: the row is marked given_up with
    // the service's message.
    server.script("PUT", "/api/stock-counts/7/items", json(403, R"({"message":"无权操作该门店的盘点单"})"));
    const int putsBefore = server.requestCount("PUT", "/api/stock-counts/7/items");
    awaitTask(f.store->flushPending());
    QCOMPARE(server.requests("PUT", "/api/stock-counts/7/items").last().header("X-Store-Id"),
             QByteArray("1"));
    QCOMPARE(f.store->failedCount(), 1);
    // A given-up row still counts as pending, so the clerk sees one stored count and that it
    // failed.
    QCOMPARE(f.store->pendingCount(), 1);
    QVERIFY(!f.store->flushing());
    QVERIFY2(f.store->lastMessage() && f.store->lastMessage()->contains(u"无权操作该门店的盘点单"_s),
             qPrintable(f.store->lastMessage().value_or(QString())));
    QCOMPARE(f.rows(u"SELECT given_up, last_error FROM pending"_s),
             (QList<QVariantList>{{1, u"无权操作该门店的盘点单"_s}}));
    awaitTask(f.store->flushPending());
    // The one extra upload is that of the first flush; the second skipped the given-up row.
    QCOMPARE(server.requestCount("PUT", "/api/stock-counts/7/items"), putsBefore + 1);

    // It stays through a restart.
    {
        // Lives in a block of its own, so its connection to the shared file is closed before the
        // first store writes again.
        StoreFixture again(server.url(u"/api"_s), f.engine.homeDir());
        awaitTask(again.store->loadCounters());
        QCOMPARE(again.store->failedCount(), 1);
        QCOMPARE(again.store->pendingCount(), 1);
    }

    // A newer submission of the task takes its place and is sent again.
    server.script("PUT", "/api/stock-counts/7/items", json(503, "{}"));
    QVERIFY(!awaitTask(f.store->submit()));
    // The new submission was made while in store 2, so the row now carries that store, and
    // given_up is back to 0.
    QCOMPARE(f.rows(u"SELECT given_up, store_id FROM pending"_s), (QList<QVariantList>{{0, 2}}));
    QCOMPARE(f.store->failedCount(), 0);
    QCOMPARE(f.store->pendingCount(), 1);
}

void TestStocktakeSession::scanDuringSubmitIsNotCleared() {
    // Regression: clearing every count after the upload erased scans made
    // while it was on the way, which were never sent.
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    f.started(server);
    QVERIFY(awaitTask(f.store->recordScan(1, 2)));
    // The delay holds the upload open long enough for the scans below to land before the answer
    // arrives.
    server.script("PUT", "/api/stock-counts/7/items", json(200, "{}").after(400ms));
    server.script("POST", "/api/stock-counts/7/submit", json(200, "{}"));

    QCoro::Task<bool> submitting = f.store->submit();
    // Waits until the upload has reached the server. From then on the quantities sent are fixed,
    // product 1 with 2 and product 3 with 4, and later scans are surely not among them.
    QVERIFY(server.waitForRequests("PUT", "/api/stock-counts/7/items", 1));
    QVERIFY(f.store->flushing());
    awaitTask(f.store->flushPending()); // an upload is running: does nothing
    QVERIFY(awaitTask(f.store->recordScan(1, 1)));
    QVERIFY(awaitTask(f.store->recordScan(2, 1)));
    QVERIFY(awaitTask(std::move(submitting)));

    // Product 3 is as it was sent and is cleared. Product 1 changed from 2 to 3 meanwhile and
    // keeps the full 3, not the difference of 1, because an upload carries whole counts. Product 2
    // was never sent and keeps its 1.
    const QMap<qint64, double> expected{{1, 3.0}, {2, 1.0}, {3, 0.0}};
    QCOMPARE(f.counts(), expected);
    QCOMPARE(f.store->scannedCount(), 2);
    QCOMPARE(f.store->scannedQty(), 4.0);
    QCOMPARE(f.store->pendingCount(), 0);
}

void TestStocktakeSession::flushPendingIsSingleFlightAndSkipsBadRows() {
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    // Opens the store first, so that the pending table exists for the rows written by hand below.
    awaitTask(f.store->loadCounters());
    const QString insert = u"INSERT INTO pending (task_id, payload, created_at) VALUES (?, ?, ?)"_s;
    f.exec(insert, {0, u"{}"_s, 1});                                             // no task: dropped unsent
    f.exec(insert, {5, u"not json"_s, 2});                                       // unreadable: kept
    f.exec(insert, {6, uR"({"items":[{"product_id":1,"actual_qty":1}]})"_s, 3}); // no line ids: dropped
    // The second item has no line id. It is left out, and the first one still goes up.
    f.exec(insert,
           {7, uR"({"items":[{"item_id":11,"product_id":1,"actual_qty":2.5},{"product_id":2}]})"_s, 4});
    f.exec(insert, {8, uR"({"items":[{"item_id":12,"actual_qty":1}]})"_s, 5}); // refused: kept, given up
    f.exec(insert, {9, uR"({"items":"broken"})"_s, 6});                        // no items: dropped
    server.script("PUT", "/api/stock-counts/7/items", json(200, "{}").after(200ms));
    server.script("POST", "/api/stock-counts/7/submit", json(200, "{}"));
    server.script("PUT", "/api/stock-counts/8/items", json(200, "{}"));
    // The text says the task was already submitted, but the status is 422 and not 409. The status
    // decides, so the row is given up instead of dropped as done.
    server.script("POST", "/api/stock-counts/8/submit", json(422, R"({"message":"已提交"})"));

    // The second flush starts while the first is still waiting for its delayed answer, and it is
    // awaited first: it has to return by itself without waiting for a turn.
    QCoro::Task<void> first = f.store->flushPending();
    QCoro::Task<void> second = f.store->flushPending();
    awaitTask(std::move(second));
    awaitTask(std::move(first));
    awaitTask(f.store->flushPending());

    // The second run sent nothing of its own: task 7 went once; task 8,
    // refused for good by the first run, is not sent again by the third.
    QCOMPARE(server.requestCount("PUT", "/api/stock-counts/7/items"), 1);
    QCOMPARE(server.requestCount("PUT", "/api/stock-counts/8/items"), 1);
    QCOMPARE(server.requestCount("POST", "/api/stock-counts/8/submit"), 1);
    // The items and the final submit of tasks 7 and 8, and nothing else: the rows for tasks 0, 5,
    // 6 and 9 cause no request.
    QCOMPARE(server.requestCount(), 1 + 1 + 1 + 1);
    QCOMPARE(
        QString::fromStdString(bodyOf(server.requests("PUT", "/api/stock-counts/7/items").first()).dump()),
        uR"({"items":[{"id":11,"actual_qty":2.5}]})"_s);
    const auto left = f.rows(u"SELECT task_id FROM pending ORDER BY created_at"_s);
    QCOMPARE(left, (QList<QVariantList>{{5}, {8}}));
    QCOMPARE(f.store->pendingCount(), 2);
    // Only task 8 was refused by the service. The unreadable row of task 5 is kept as pending but
    // does not count as failed.
    QCOMPARE(f.store->failedCount(), 1);
    QVERIFY(!f.store->flushing());
}

// The old tables are written through raw() before the store first opens the file, so its first
// call finds version 1 and has to upgrade it.
void TestStocktakeSession::upgradesAVersion1File() {
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    // The file as version 1 wrote it: no count line ids.
    f.exec(u"CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT NOT NULL, sku TEXT, barcode TEXT, "
           "unit TEXT, system_qty REAL DEFAULT 0, scanned_qty REAL DEFAULT 0, updated_at INTEGER)"_s);
    f.exec(u"CREATE INDEX idx_products_barcode ON products(barcode)"_s);
    f.exec(u"CREATE INDEX idx_products_sku ON products(sku)"_s);
    f.exec(u"CREATE TABLE pending (id INTEGER PRIMARY KEY AUTOINCREMENT, task_id INTEGER NOT NULL, "
           "payload TEXT NOT NULL, created_at INTEGER NOT NULL)"_s);
    f.exec(u"INSERT INTO products (id, name, barcode, scanned_qty) VALUES (1, '旧', '6901', 3)"_s);
    f.exec(u"INSERT INTO pending (task_id, payload, created_at) VALUES (4, '{\"items\":[]}', 1)"_s);
    QVERIFY(awaitTask(f.raw().setVersion(1)).ok());

    awaitTask(f.store->loadCounters());
    // The file goes straight from version 1 to 3. The old list is dropped, as its rows have no
    // line ids to upload with, but the pending row survives.
    QCOMPARE(awaitTask(f.raw().version()).value(), 3);
    QCOMPARE(f.store->totalCount(), 0);
    QCOMPARE(f.store->scannedCount(), 0);
    QCOMPARE(f.store->pendingCount(), 1);
    QStringList columns;
    for (const QVariantList& column : f.rows(u"PRAGMA table_info(products)"_s))
        columns.append(column.value(1).toString());
    QVERIFY2(columns.contains(u"item_id"_s), qPrintable(columns.join(u',')));
    f.started(server);
    QCOMPARE(f.store->totalCount(), 3);
    QCOMPARE(f.rows(u"SELECT item_id FROM products WHERE id = 1"_s).first().value(0).toInt(), 101);
}

namespace {
// The lines of a query plan that read a table instead of searching an index.
QStringList scansIn(StoreFixture& f, const QString& sql) {
    QStringList scans;
    // SQLite describes the plan without running the query, and the description is the last column
    // of each step. The three values stand in for the three forms of a scanned code that the
    // lookup binds.
    for (const QVariantList& step : f.rows(u"EXPLAIN QUERY PLAN "_s + sql, {u"a"_s, u"a"_s, u"a"_s}))
        if (step.last().toString().startsWith(u"SCAN"_s))
            scans << step.last().toString();
    return scans;
}
} // namespace

void TestStocktakeSession::upgradesAVersion2FileWithItsRows() {
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    // The file as version 2 wrote it, mid-count: a list with counts, and the
    // same task stored twice by two failed submissions.
    f.exec(u"CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT NOT NULL, sku TEXT, barcode TEXT, "
           "unit TEXT, system_qty REAL DEFAULT 0, scanned_qty REAL DEFAULT 0, item_id INTEGER, "
           "updated_at INTEGER)"_s);
    f.exec(u"CREATE INDEX idx_products_barcode ON products(barcode)"_s);
    f.exec(u"CREATE INDEX idx_products_sku ON products(sku)"_s);
    f.exec(u"CREATE TABLE pending (id INTEGER PRIMARY KEY AUTOINCREMENT, task_id INTEGER NOT NULL, "
           "payload TEXT NOT NULL, created_at INTEGER NOT NULL)"_s);
    f.exec(
        u"CREATE INDEX IF NOT EXISTS idx_products_scanned ON products(scanned_qty) WHERE scanned_qty > 0"_s);
    // The barcode ' COLA-1 ' has spaces and capitals, so it is only found if the upgrade also
    // prepares rows that were there before.
    f.exec(
        u"INSERT INTO products (id, name, sku, barcode, unit, system_qty, scanned_qty, item_id, updated_at) "
        "VALUES (1, '可乐', 'SKU-1', ' COLA-1 ', '瓶', 10, 2, 101, 1), "
        "(2, '雪碧', 'SKU-2', '6901000000028', '瓶', 5, 0, 102, 1)"_s);
    const QString insert = u"INSERT INTO pending (task_id, payload, created_at) VALUES (?, ?, ?)"_s;
    // Task 7 is stored at times 1 and 3 with counts of 1 and 2, and task 9 lies between them. This
    // shows that the newer row is kept for each task, not just the last row of the table.
    f.exec(insert, {7, uR"({"task_id":7,"items":[{"item_id":101,"product_id":1,"actual_qty":1.0}]})"_s, 1});
    f.exec(insert, {9, uR"({"task_id":9,"items":[{"item_id":901,"product_id":1,"actual_qty":4.0}]})"_s, 2});
    f.exec(insert, {7, uR"({"task_id":7,"items":[{"item_id":101,"product_id":1,"actual_qty":2.0}]})"_s, 3});
    QVERIFY(awaitTask(f.raw().setVersion(2)).ok());

    f.api.storeId = 2;
    awaitTask(f.store->loadCounters());
    QCOMPARE(awaitTask(f.raw().version()).value(), 3);
    // Unlike a version 1 file, this one has line ids, so the list and its count of 2 are kept.
    QCOMPARE(f.store->totalCount(), 2);
    QCOMPARE(f.store->scannedCount(), 1);
    QCOMPARE(f.store->scannedQty(), 2.0);
    // Of the doubled task only the newer count is left; none knows its store.
    QCOMPARE(f.rows(u"SELECT task_id, created_at, store_id, given_up FROM pending ORDER BY task_id"_s),
             (QList<QVariantList>{{7, 3, QVariant(), 0}, {9, 2, QVariant(), 0}}));
    QCOMPARE(f.store->pendingCount(), 2);

    // The kept rows are found in every form of their codes, through the indexes.
    QCOMPARE(jsonIntOrNull(jsonAt(*awaitTask(f.store->findByCode(u"cola-1"_s)), "id")),
             std::optional<qint64>(1));
    QCOMPARE(jsonIntOrNull(jsonAt(*awaitTask(f.store->findByCode(u"006901000000028"_s)), "id")),
             std::optional<qint64>(2));
    // No step of the lookup may read the whole table, also in a file that was upgraded and not
    // newly made.
    QCOMPARE(scansIn(f, stocktake_schema::findByCodeSql()), QStringList());

    // Counts stored before stores were noted go up in the store signed in.
    server.script("PUT", "/api/stock-counts/7/items", json(200, "{}"));
    server.script("POST", "/api/stock-counts/7/submit", json(200, "{}"));
    server.script("PUT", "/api/stock-counts/9/items", json(200, "{}"));
    server.script("POST", "/api/stock-counts/9/submit", json(200, "{}"));
    awaitTask(f.store->flushPending());
    QCOMPARE(f.store->pendingCount(), 0);
    // One upload for task 7, since its older row was removed by the upgrade; the body below holds
    // the newer count of 2.
    QCOMPARE(server.requestCount("PUT", "/api/stock-counts/7/items"), 1);
    const testsupport::RecordedRequest put = server.requests("PUT", "/api/stock-counts/7/items").first();
    QCOMPARE(put.header("X-Store-Id"), QByteArray("2"));
    QCOMPARE(QString::fromStdString(bodyOf(put).dump()), uR"({"items":[{"id":101,"actual_qty":2.0}]})"_s);
}

void TestStocktakeSession::everyCodeLookupIsAnIndexSearch() {
    // Regression: an unknown code walked the whole list for its case-folded
    // and zero-stripped forms; at 100,000 products every miss took ~70 ms.
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    f.started(server);
    const QStringList scans = scansIn(f, stocktake_schema::findByCodeSql());
    QVERIFY2(scans.isEmpty(), qPrintable(scans.join(u"; "_s)));
    QStringList searches;
    for (const QVariantList& step :
         f.rows(u"EXPLAIN QUERY PLAN "_s + stocktake_schema::findByCodeSql(), {u"a"_s, u"a"_s, u"a"_s}))
        if (step.last().toString().startsWith(u"SEARCH products USING INDEX"_s))
            searches << step.last().toString().section(u' ', 4, 4);
    // Exactly one search for the barcode and one for the product code, in this order. An extra
    // search or another index fails the test even though no table is scanned.
    QCOMPARE(searches, (QStringList{u"idx_products_barcode_key"_s, u"idx_products_sku_key"_s}));
}

void TestStocktakeSession::countersAreRightAfterARestart() {
    ScriptedHttpServer server;
    // Declared before both fixtures, so the directory is still there when the later one closes its
    // file.
    QTemporaryDir home;
    {
        // The block ends the first store and closes its file before the second opens it, as a real
        // restart would.
        StoreFixture before(server.url(u"/api"_s), home.path());
        before.started(server);
        QVERIFY(awaitTask(before.store->recordScan(2, 1.5)));
        server.script("PUT", "/api/stock-counts/7/items", json(500, "{}"));
        QVERIFY(!awaitTask(before.store->submit()));
    }
    StoreFixture after(server.url(u"/api"_s), home.path());
    QSignalSpy changed(after.store.get(), &StocktakeSession::changed);
    awaitTask(after.store->loadCounters());
    // Loading all the counters gives one signal, not one for each.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(after.store->pendingCount(), 1);
    QCOMPARE(after.store->scannedCount(), 2);
    // The scan of 1.5 and the 4 that product 3 came with. The failed submission cleared neither.
    QCOMPARE(after.store->scannedQty(), 5.5);
    QCOMPARE(after.store->totalCount(), 3);
    // The list and its counts come back from the file, but the running task does not; it has to be
    // started again.
    QVERIFY(!after.store->taskId());
}

void TestStocktakeSession::nothingOpensAfterDispose() {
    ScriptedHttpServer server;
    StoreFixture f(server.url(u"/api"_s));
    f.started(server);
    awaitTask(f.store->dispose());
    // This code was in the list before dispose(), so finding nothing shows that the store no
    // longer reads the file.
    QVERIFY(!awaitTask(f.store->findByCode(u"6901000000011"_s)));
    QVERIFY(!awaitTask(f.store->recordScan(1, 1)));
    QCOMPARE(f.store->lastMessage(), std::optional<QString>(u"本地数据保存失败，请重试"_s));
    // The raw connection is separate from the store's and still works, so it can show that the
    // refused scan wrote nothing.
    QCOMPARE(f.counts().value(1), 0.0);
    awaitTask(f.store->flushPending());
    // A flush that cannot open the file must still end, without leaving the store marked as
    // uploading.
    QVERIFY(!f.store->flushing());
}

TALLYPORT_GUILESS_TEST(TestStocktakeSession)
#include "test_stocktake_session.moc"

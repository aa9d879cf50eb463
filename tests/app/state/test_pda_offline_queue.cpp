/*
 * Exercises the offline queue of the handheld terminal: operations stored in SQLite are replayed
 * by `flush()`, and `sendOrQueue()` tries a request first and stores it if no answer can be had.
 * The tests put rows in through the queue's own calls or straight into its table, run a replay,
 * then compare three things: the requests the server recorded, the rows left in the file and the
 * queue's counters. Most run against a scripted HTTP server whose answers, delays and broken
 * connections are set per test, the others against a development service process that keeps real
 * documents. The rule tested hardest is that a damage-out which may already have been booked is
 * not created a second time. `QueueFixture` owns the engine, client, queue and second database
 * connection, and closes them in the order they depend on each other.
 */
#include "await_task.h"
#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "scripted_http_server.h"
#include "test_engine.h"
#include "test_registry.h"

#include "api/pda_api.h"
#include "platform/sqlite_client.h"
#include "state/pda_offline_queue.h"
#include "util/json_num.h"

#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;

namespace {
// One stored row as the queue left it.
struct StoredRow {
    // `rows()` fills this struct by position from its SELECT, so the fields must stay in the same
    // order as the selected columns. Two neighbouring strings swapped here would still compile and
    // put the wrong text in each.
    QString kind;
    QString action;
    QString endpoint;
    QString payload; // empty for NULL
    QString refNo;
    int attempts = 0;
    QString lastError;
    QString idempotencyKey;
    bool sent = false; // "sent_at" is set
};

// The tests that look at the request body or the stored payload compare against this same value,
// dumped or parsed again, so a change of a number here carries through to `adjustCreateRow()`.
// `expectedRow()` spells the same document out a second time and has to be changed with it.
Json adjustBody() {
    return Json::parse(R"({"warehouse_id":2,"adjust_type":"damage","reason":"破损",)"
                       R"("items":[{"product_id":5,"quantity":2,"cost_price":3.5}]})");
}

// A queue over the real sqlite service and a real client of `baseUrl`.
struct QueueFixture {
    // Members are built in the order they are declared, not in the order of this list, so `engine`
    // and `api` have to stay above `queue` and `sqlite`, which take the messenger and the client
    // in their constructors.
    explicit QueueFixture(const QString& baseUrl, const QString& home = {})
        : engine(home)
        , api(baseUrl)
        , queue(std::make_unique<PdaOfflineQueue>(api, engine.messenger()))
        , sqlite(engine.messenger()) {
        // With these two values a replay that meets only silence ends quickly: three tries of 300
        // ms each with about no pause between them, so roughly a second. Tests whose answers are
        // delayed on purpose raise the time limit again, or the request would time out before the
        // answer comes.
        api.setRetryBaseDelay(1ms);
        queue->setRequestTimeout(300ms);
    }
    // The look-in connection is closed first, then the queue is disposed of, then the channels are
    // drained. All of it happens in the destructor body because the members, the engine included,
    // are still alive there; they are destroyed afterwards in reverse order of declaration.
    ~QueueFixture() {
        if (db)
            awaitTask(db->close());
        if (queue)
            awaitTask(queue->dispose());
        testsupport::drainChannels(engine.messenger());
    }

    // A second connection share on the queue's file, to look at and plant rows.
    platform::SqliteDatabase& database() {
        // Opened on first use and then kept. The queue has to load first, since the INSERT of
        // `plant()` and the SELECT of `rows()` need its table to exist. Loading can also announce
        // a change, so a test that counts `changed` signals should create its spy after planting
        // rows, or read the count before its first call of `rows()`.
        if (!db) {
            awaitTask(queue->loadCounters()); // creates the schema
            db = awaitTask(sqlite.open(QString::fromLatin1(PdaOfflineQueue::kFileName))).value();
        }
        return *db;
    }
    QList<StoredRow> rows() {
        // Ordered by id, which is the order of insertion. Replay goes by `created_at` instead, so
        // the first row here need not be the first one sent. NULL columns come back as empty
        // strings, and `sent_at` is reduced to whether it is set.
        const auto result = awaitTask(database().query(
            u"SELECT kind, action, endpoint, payload, ref_no, attempts, last_error, idempotency_key, sent_at "
            "FROM queue ORDER BY id"_s));
        QList<StoredRow> list;
        for (qsizetype i = 0; i < result.value().size(); ++i) {
            const auto& r = result.value();
            list.append({r.value(i, 0).toString(), r.value(i, 1).toString(), r.value(i, 2).toString(),
                         r.value(i, 3).toString(), r.value(i, 4).toString(), r.value(i, 5).toInt(),
                         r.value(i, 6).toString(), r.value(i, 7).toString(), !r.value(i, 8).isNull()});
        }
        return list;
    }
    // Writes the row past `enqueue()`, so nothing is checked or filled in: columns the INSERT
    // doesn't name, such as the idempotency key and the sent mark, keep their defaults. That
    // allows rows the queue itself would not write, such as a broken payload, an empty endpoint or
    // a chosen `createdAt`.
    void plant(const QString& kind, const QVariant& endpoint, const QVariant& method, const QVariant& payload,
               const QVariant& refNo, qint64 createdAt) {
        QVariantList arguments;
        arguments << kind << endpoint << method << payload << refNo << createdAt;
        QVERIFY(awaitTask(
                    database().execute(u"INSERT INTO queue (kind, action, endpoint, method, payload, ref_no, "
                                       "created_at) VALUES (?, 'test', ?, ?, ?, ?, ?)"_s,
                                       arguments))
                    .ok());
    }
    // The argument order is action, endpoint, kind, reference, body. Kind `adjust_create` with
    // action `create_and_confirm` makes the replay send two steps, the creation and then the
    // confirmation of the document it returned. The result is the row's id.
    qint64 enqueueAdjust(const Json& body = adjustBody(), PdaEnqueueOptions options = {}) {
        return awaitTask(queue->enqueue(u"create_and_confirm"_s, PdaApi::adjustsPath(), u"adjust_create"_s,
                                        u"ADJUST-NEW-破损"_s, body, options));
    }
    // No body is given, so the payload column stays empty and the replay posts `{}`. The id goes
    // into both path and reference: 7 gives `/pda/receipts/7/complete` and `RECEIPT-7`.
    qint64 enqueueReceipt(int id) {
        return awaitTask(queue->enqueue(u"complete"_s, u"/pda/receipts/%1/complete"_s.arg(id), u"receipt"_s,
                                        u"RECEIPT-%1"_s.arg(id)));
    }

    // The declaration order is also the order of construction, and its reverse the order of
    // destruction: the connection goes before the client that opened it, the queue before the API
    // client it was given, and the engine last.
    testsupport::TestEngine engine;
    ErpApiClient api;
    std::unique_ptr<PdaOfflineQueue> queue;
    platform::SqliteClient sqlite;
    std::unique_ptr<platform::SqliteDatabase> db;
};

// One entry per request in the order of arrival, so a request the client repeats shows up as often
// as it was sent. Comparing the whole list therefore checks the order, the number of tries and the
// absence of other requests in one go.
QByteArrayList postedPaths(const testsupport::ScriptedHttpServer& server) {
    QByteArrayList paths;
    for (const auto& request : server.requests())
        paths.append(request.method + ' ' + request.path);
    return paths;
}

// Two different ends of a creation. The first text is for a JSON answer that reports success but
// carries no document number, the second for an answer that leaves open whether anything was
// booked. Both set the row to five attempts at once, which takes it out of later replays.
const QString kNoAdjustNumber = u"报损单已建但未取到单号，请到单据中心确认"_s;
const QString kAdjustMayExist = u"报损单可能已建立，请到单据中心核对后再补录"_s;

// Like `postedPaths()`, with the store of each request added, e.g. `POST
// /api/pda/receipts/7/complete @1`. The store travels in a header, so a row replayed in the wrong
// store would look right by its path alone.
QByteArrayList storesSent(const testsupport::ScriptedHttpServer& server) {
    QByteArrayList stores;
    for (const auto& request : server.requests())
        stores.append(request.method + ' ' + request.path + " @" + request.header("X-Store-Id"));
    return stores;
}
} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in `_data`
// fills the table for the slot of the same name, so the two must be renamed together. The tests
// share no queue: each builds its own fixture, and those that play a restart give two fixtures the
// same home directory.
class TestPdaOfflineQueue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replayOutcomeByStatus_data();
    void replayOutcomeByStatus();
    void rowsReplayOldestFirstAndFailuresDoNotStopTheRest();
    void givenUpAfterFiveFailures();
    void anUnreachableServiceOrASignedOutClerkCostsNoAttempt_data();
    void anUnreachableServiceOrASignedOutClerkCostsNoAttempt();
    void pickRowWritesBackThenCompletes();
    void adjustCreateRow_data();
    void adjustCreateRow();
    void aCreationGoesOnlyToAServiceThatAnswers_data();
    void aCreationGoesOnlyToAServiceThatAnswers();
    void aCreationThatMayHaveGoneOutIsNeverSentAgain();
    void rowsReplayInTheStoreTheyWereMadeIn();
    void aFirstVersionQueueIsUpgraded();
    void flushIsSingleFlight();
    void countersAfterRestartAndDurableWrites();
    void malformedRowsAreHandledWithoutRequests();
    void replaysAgainstTheDevelopmentService();
    void theDevelopmentServiceBooksEachRowOnceInItsOwnStore();
    void aCreationBookedBeforeItsAnswerBrokeIsNotBookedAgain_data();
    void aCreationBookedBeforeItsAnswerBrokeIsNotBookedAgain();
    void sendOrQueue_data();
    void sendOrQueue();
    void anOperationThatCannotBeKeptIsNotSaidToBe();
    void sendOrQueueAgainstTheDevelopmentService();
};

void TestPdaOfflineQueue::replayOutcomeByStatus_data() {
    QTest::addColumn<int>("status"); // 0: the service never answers
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QString>("lastError");
    QTest::addColumn<int>("failedCount");
    // For rows with `kept` false the attempts and the error text are not compared, as there is no
    // stored row left to read them from.
    QTest::newRow("success") << 200 << QByteArray(R"({"data":{"status":"completed"}})") << false << 0
                             << QString() << 0;
    // A 409 means the work is already done on the service, so the row is deleted just as after a
    // success. Keeping it would show the clerk a failure for something that was booked.
    QTest::newRow("409 already applied")
        << 409 << QByteArray(R"({"message":"该验收单已入库，请勿重复提交"})") << false << 0 << QString() << 0;
    // A refusal would be repeated on every try, so one answer takes the row from 0 straight to 5
    // attempts and `failedCount()` to 1. The 404 below is handled the same way, but the stored
    // text is the client's own and not the message the service sent.
    QTest::newRow("403 given up") << 403 << QByteArray(R"({"message":"无权访问该门店的数据"})") << true << 5
                                  << u"无权访问该门店的数据"_s << 1;
    QTest::newRow("404 given up") << 404 << QByteArray(R"({"message":"验收单不存在"})") << true << 5
                                  << u"数据不存在或已被删除"_s << 1;
    QTest::newRow("422 given up")
        << 422
        << QByteArray(
               R"({"message":"实收数量全部为 0，不能入库","errors":{"items":["实收数量全部为 0，不能入库"]}})")
        << true << 5 << u"实收数量全部为 0，不能入库"_s << 1;
    // A failure that may pass costs one attempt per flush, not one per request: three requests go
    // out here and the row ends at 1, still below the limit, so it isn't counted as failed.
    QTest::newRow("500 tried again later")
        << 500 << QByteArray("{}") << true << 1 << u"服务暂时不可用，请稍后重试"_s << 0;
    QTest::newRow("time-out tried again later")
        << 0 << QByteArray() << true << 1 << u"请求超时，请稍后重试"_s << 0;
}

void TestPdaOfflineQueue::replayOutcomeByStatus() {
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(bool, kept);
    QFETCH(int, attempts);
    QFETCH(QString, lastError);
    QFETCH(int, failedCount);
    testsupport::ScriptedHttpServer server;
    // The stalled answer stands for status 0. Each of its three tries runs into the fixture's 300
    // ms limit, which is what puts the time-out text into the row.
    server.script("POST", "/api/pda/receipts/7/complete",
                  status == 0 ? ScriptedAnswer::stall() : ScriptedAnswer::json(status, answer));
    QueueFixture f(server.url(u"/api"_s));
    QVERIFY(f.enqueueReceipt(7) > 0);
    QCOMPARE(f.queue->pendingCount(), 1);

    awaitTask(f.queue->flush());
    QVERIFY(!f.queue->flushing());
    // The completion is sent as a repeatable request: transient failures are tried three times.
    QCOMPARE(server.requestCount("POST", "/api/pda/receipts/7/complete"),
             status == 0 || status == 500 ? 3 : 1);
    // The row has no payload, and the replay still sends an empty JSON object, not an empty body.
    QCOMPARE(server.requests().first().body, QByteArray("{}"));
    const QList<StoredRow> rows = f.rows();
    QCOMPARE(rows.size(), kept ? 1 : 0);
    QCOMPARE(f.queue->pendingCount(), kept ? 1 : 0);
    QCOMPARE(f.queue->failedCount(), failedCount);
    if (kept) {
        QCOMPARE(rows.first().attempts, attempts);
        QCOMPARE(rows.first().lastError, lastError);
    }
}

void TestPdaOfflineQueue::rowsReplayOldestFirstAndFailuresDoNotStopTheRest() {
    testsupport::ScriptedHttpServer server;
    server.setHandler([](const testsupport::RecordedRequest& request) {
        return request.path == "/api/pda/receipts/2/complete" ? ScriptedAnswer::json(500, "{}")
                                                              : ScriptedAnswer::json(200, "{}");
    });
    QueueFixture f(server.url(u"/api"_s));
    // Planted with times out of insertion order: replay follows "created_at".
    f.plant(u"receipt"_s, u"/pda/receipts/3/complete"_s, u"POST"_s, QVariant(), u"RECEIPT-3"_s, 3000);
    f.plant(u"receipt"_s, u"/pda/receipts/1/complete"_s, u"POST"_s, QVariant(), u"RECEIPT-1"_s, 1000);
    f.plant(u"receipt"_s, u"/pda/receipts/2/complete"_s, u"POST"_s, QVariant(), u"RECEIPT-2"_s, 2000);
    // Created after the planting, since the first `plant()` opens the database and loads the
    // counters, which may itself announce a change. The count of 2 further down would otherwise
    // include signals from the set-up.
    QSignalSpy changed(f.queue.get(), &PdaOfflineQueue::changed);
    QList<bool> flushingSeen;
    connect(f.queue.get(), &PdaOfflineQueue::changed, f.queue.get(),
            [&] { flushingSeen.append(f.queue->flushing()); });

    awaitTask(f.queue->flush());
    // Inserted as 3, 1, 2 but stamped 3000, 1000, 2000, so the replay runs 1, 2, 3. Receipt 2 gets
    // 500 and is tried three times within this flush; receipt 3 is sent all the same, because a
    // failed row is stepped over and doesn't end the run.
    QCOMPARE(postedPaths(server),
             QByteArrayList({"POST /api/pda/receipts/1/complete", "POST /api/pda/receipts/2/complete",
                             "POST /api/pda/receipts/2/complete", "POST /api/pda/receipts/2/complete",
                             "POST /api/pda/receipts/3/complete"}));
    const QList<StoredRow> rows = f.rows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().refNo, u"RECEIPT-2"_s);
    // The flag is read inside the signal, so `flushing()` must already be true at the first one
    // and false again at the last. A screen that redraws on `changed` would otherwise keep showing
    // a replay that has ended.
    QCOMPARE(rows.first().attempts, 1);
    // Listeners hear the start and the end of the replay.
    QCOMPARE(flushingSeen, QList<bool>({true, false}));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(f.queue->pendingCount(), 1);
}

void TestPdaOfflineQueue::givenUpAfterFiveFailures() {
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/pda/receipts/7/complete", ScriptedAnswer::json(502, "{}"));
    QueueFixture f(server.url(u"/api"_s));
    f.enqueueReceipt(7);
    // The attempts grow by one per flush: 1, 2, 3, 4, 5. At 4 the row is still to be tried and
    // `failedCount()` is 0; the fifth failure turns it into 1.
    for (int flush = 1; flush <= 5; ++flush) {
        awaitTask(f.queue->flush());
        QCOMPARE(f.rows().first().attempts, flush);
        QCOMPARE(f.queue->failedCount(), flush == 5 ? 1 : 0);
    }
    // The sixth flush must leave the request count where it was and stay silent: with no row left
    // below the limit there is nothing to replay, so listeners hear neither a start nor an end.
    const int sent = server.requestCount();
    QSignalSpy changed(f.queue.get(), &PdaOfflineQueue::changed);
    awaitTask(f.queue->flush());
    QCOMPARE(server.requestCount(), sent);
    QCOMPARE(changed.count(), 0);
    // Given-up rows stay for the clerk to see.
    QCOMPARE(f.queue->pendingCount(), 1);
    QCOMPARE(f.queue->failedCount(), 1);
}

void TestPdaOfflineQueue::anUnreachableServiceOrASignedOutClerkCostsNoAttempt_data() {
    QTest::addColumn<bool>("serviceUp");
    QTest::newRow("connection refused") << false;
    QTest::newRow("401 after the clerk was signed out") << true;
}

void TestPdaOfflineQueue::anUnreachableServiceOrASignedOutClerkCostsNoAttempt() {
    QFETCH(bool, serviceUp);
    testsupport::ScriptedHttpServer server;
    // Receipt 8 has a scripted answer too, yet must not be asked for: a 401 says the clerk is
    // signed out, which holds for every later row as well, so the run stops at the first one.
    server.script("POST", "/api/pda/receipts/7/complete", ScriptedAnswer::json(401, "{}"));
    server.script("POST", "/api/pda/receipts/8/complete", ScriptedAnswer::json(401, "{}"));
    // Port 9 (discard) has no listener here: the connection is refused.
    QueueFixture f(serviceUp ? server.url(u"/api"_s) : u"http://127.0.0.1:9/api"_s);
    f.enqueueReceipt(7);
    f.enqueueReceipt(8);
    // A terminal offline all day: many returns to the foreground, network flaps.
    for (int flush = 0; flush < 7; ++flush)
        awaitTask(f.queue->flush());
    for (const auto& row : f.rows())
        QCOMPARE(row.attempts, 0);
    QCOMPARE(f.queue->pendingCount(), 2);
    QCOMPARE(f.queue->failedCount(), 0);
    // The rows behind the first one were not tried either.
    if (serviceUp)
        QCOMPARE(server.requestCount("POST", "/api/pda/receipts/8/complete"), 0);
}

void TestPdaOfflineQueue::pickRowWritesBackThenCompletes() {
    testsupport::ScriptedHttpServer server;
    server.setHandler([](const testsupport::RecordedRequest&) { return ScriptedAnswer::json(200, "{}"); });
    QueueFixture f(server.url(u"/api"_s));
    // The replay of such a row takes two steps: these lines are posted to `.../15/pick`, then
    // `.../15/complete` is posted with `{}`. The order matters, because a completion sent first
    // would be made with the quantities the service had before.
    const Json items = Json::parse(R"({"items":[{"id":1,"picked_qty":2},{"id":3,"picked_qty":0.5}]})");
    awaitTask(f.queue->enqueue(u"writeback_and_complete"_s, u"/pda/picks/15/complete"_s, u"pick_complete"_s,
                               u"PICK-15"_s, items));
    QCOMPARE(f.rows().first().payload, QString::fromStdString(items.dump()));
    // A pick row whose lines were lost sends nothing and counts a failure.
    awaitTask(f.queue->enqueue(u"writeback_and_complete"_s, u"/pda/picks/16/complete"_s, u"pick_complete"_s,
                               u"PICK-16"_s, Json::parse(R"({"items":[]})")));

    awaitTask(f.queue->flush());
    QCOMPARE(postedPaths(server),
             QByteArrayList({"POST /api/pda/picks/15/pick", "POST /api/pda/picks/15/complete"}));
    QCOMPARE(server.requests().at(0).body, QByteArray(items.dump().c_str()));
    QCOMPARE(server.requests().at(1).body, QByteArray("{}"));
    // PICK-15 is gone and PICK-16 is still there with one attempt. Its empty list of lines is
    // noticed before anything is sent, so neither of its two paths appears among the requests;
    // completing it without lines would book quantities nobody picked.
    const QList<StoredRow> rows = f.rows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().refNo, u"PICK-16"_s);
    QCOMPARE(rows.first().attempts, 1);
    QCOMPARE(rows.first().lastError, u"拣货单离线数据不完整，请到单据中心核对"_s);

    // Picked quantities refused: the completion is not attempted.
    server.reset();
    server.setHandler([](const testsupport::RecordedRequest&) {
        return ScriptedAnswer::json(422, R"({"message":"实拣数量不能超过应拣数量"})");
    });
    awaitTask(f.queue->enqueue(u"writeback_and_complete"_s, u"/pda/picks/17/complete"_s, u"pick_complete"_s,
                               u"PICK-17"_s, items));
    awaitTask(f.queue->flush());
    // The first step is refused with 422, so the second must not follow. The new row is the last
    // by id, behind PICK-16 which is still stored, and goes to 5 attempts at once as refusals do.
    QCOMPARE(server.requestCount("POST", "/api/pda/picks/17/complete"), 0);
    QCOMPARE(f.rows().last().attempts, 5);
}

void TestPdaOfflineQueue::adjustCreateRow_data() {
    QTest::addColumn<int>("createStatus");
    QTest::addColumn<QByteArray>("created");
    // How the creation's answer goes wrong on the way: "" (it arrives), "stall"
    // (never, past the time limit), "dropped" (the connection closes after the
    // status line), "cut off" (the body stops short), "web page" (HTML, as from
    // a captive portal).
    QTest::addColumn<QString>("transport");
    QTest::addColumn<int>("confirmStatus");
    // What the row is after the first replay ("" when deleted).
    QTest::addColumn<QString>("kindAfter");
    QTest::addColumn<QString>("endpointAfter");
    QTest::addColumn<int>("attemptsAfter");
    QTest::addColumn<QString>("errorAfter");
    // The usual answer carries the document number below `data`. The second row of the table has
    // it at the top level and as text, `"31"`, and must lead to the same confirmation path.
    const QByteArray made = R"({"data":{"id":31,"status":"draft"}})";
    QTest::newRow("created and confirmed")
        << 201 << made << QString() << 200 << QString() << QString() << 0 << QString();
    QTest::newRow("id at the top of the answer") << 201 << QByteArray(R"({"id":"31"})") << QString() << 200
                                                 << QString() << QString() << 0 << QString();
    // Once document 31 exists, only its confirmation is open. The row is rewritten from
    // `adjust_create` to `adjust` with the endpoint of that document, so that a later replay can't
    // reach the creation again. The failed confirmation is repeatable and costs one attempt.
    QTest::newRow("created, confirmation failed")
        << 201 << made << QString() << 500 << u"adjust"_s << u"/pda/adjusts/31/confirm"_s << 1
        << u"服务暂时不可用，请稍后重试"_s;
    QTest::newRow("created, confirmation timed out")
        << 201 << made << QString() << 0 << u"adjust"_s << u"/pda/adjusts/31/confirm"_s << 1
        << u"请求超时，请稍后重试"_s;
    // The service reported success, so there is a document, but without its number it can't be
    // confirmed. Trying again would create another one, so the row is given up at once with a text
    // that sends the clerk to look for it.
    QTest::newRow("created without an id")
        << 201 << QByteArray(R"({"data":{"status":"draft"}})") << QString() << 200 << u"adjust_create"_s
        << u"/pda/adjusts"_s << 5 << kNoAdjustNumber;
    QTest::newRow("empty answer") << 201 << QByteArray() << QString() << 200 << u"adjust_create"_s
                                  << u"/pda/adjusts"_s << 5 << kAdjustMayExist;
    QTest::newRow("a web page instead of an answer")
        << 200 << QByteArray("<html><body>请先登录网络</body></html>") << u"web page"_s << 200
        << u"adjust_create"_s << u"/pda/adjusts"_s << 5 << kAdjustMayExist;
    // A refusal proves nothing was booked: the usual rules apply.
    QTest::newRow("creation refused")
        << 422 << QByteArray(R"({"message":"请填写报损原因"})") << QString() << 200 << u"adjust_create"_s
        << u"/pda/adjusts"_s << 5 << u"请填写报损原因"_s;
    // Counted as done, as for any other row: it is deleted, with no confirmation and no error.
    QTest::newRow("creation already applied") << 409 << QByteArray(R"({"message":"请勿重复提交"})")
                                              << QString() << 200 << QString() << QString() << 0 << QString();
    // A 429 shows that the service took no action, so the row may be sent again and loses one
    // attempt. It is the one case in this table where the second flush posts the creation a second
    // time.
    QTest::newRow("creation turned away for now")
        << 429 << QByteArray(R"({"message":"请求过于频繁"})") << QString() << 200 << u"adjust_create"_s
        << u"/pda/adjusts"_s << 1 << u"操作过于频繁，请稍后再试"_s;
    // The service may have made the document: never sent again, given up at once.
    QTest::newRow("creation failed with 5xx")
        << 503 << QByteArray("{}") << QString() << 200 << u"adjust_create"_s << u"/pda/adjusts"_s << 5
        << kAdjustMayExist;
    QTest::newRow("creation timed out") << 201 << made << u"stall"_s << 200 << u"adjust_create"_s
                                        << u"/pda/adjusts"_s << 5 << kAdjustMayExist;
    QTest::newRow("connection dropped after the service booked it")
        << 201 << made << u"dropped"_s << 200 << u"adjust_create"_s << u"/pda/adjusts"_s << 5
        << kAdjustMayExist;
    QTest::newRow("answer cut off") << 201 << made << u"cut off"_s << 200 << u"adjust_create"_s
                                    << u"/pda/adjusts"_s << 5 << kAdjustMayExist;
}

// Regression: a document the service may already have created must never be
// created a second time by a later replay (a dropped connection used to cost
// no attempt and was sent again at the next flush; a 5xx was tried five times).
void TestPdaOfflineQueue::adjustCreateRow() {
    QFETCH(int, createStatus);
    QFETCH(QByteArray, created);
    QFETCH(QString, transport);
    QFETCH(int, confirmStatus);
    QFETCH(QString, kindAfter);
    QFETCH(QString, endpointAfter);
    QFETCH(int, attemptsAfter);
    QFETCH(QString, errorAfter);
    testsupport::ScriptedHttpServer server;
    // The transport decides what becomes of the scripted answer: `stall()` and `raw()` replace it,
    // `droppedAfter(0)` and `droppedAfter(10)` cut it before its body or ten bytes into it. An
    // empty transport leaves the plain JSON answer in place.
    ScriptedAnswer creation = ScriptedAnswer::json(createStatus, created);
    if (transport == u"stall"_s)
        creation = ScriptedAnswer::stall();
    else if (transport == u"dropped"_s)
        creation = creation.droppedAfter(0);
    else if (transport == u"cut off"_s)
        creation = creation.droppedAfter(10);
    else if (transport == u"web page"_s)
        creation = ScriptedAnswer::raw(createStatus, created, "text/html; charset=utf-8");
    // Before a creation the queue sends this GET to see whether the service answers at all.
    // Without a scripted good answer here the creation would be held back and none of the cases
    // would be reached.
    server.script("GET", "/api/pda/adjusts", ScriptedAnswer::json(200, R"({"data":{"items":[]}})"));
    server.script("POST", "/api/pda/adjusts", creation);
    server.script("POST", "/api/pda/adjusts/31/confirm",
                  confirmStatus == 0
                      ? ScriptedAnswer::stall()
                      : ScriptedAnswer::json(confirmStatus, R"({"data":{"adjust_no":"BS1"}})"));
    QueueFixture f(server.url(u"/api"_s));
    f.enqueueAdjust();
    // Read before the flush, because a successful replay deletes the row. The key must have been
    // stored with the row already, as it has to be the same on every later send.
    const QString key = f.rows().first().idempotencyKey;
    QVERIFY(!QUuid::fromString(key).isNull());

    awaitTask(f.queue->flush());
    // Sent once, with the row's key; the client never repeats it itself.
    QCOMPARE(server.requestCount("POST", "/api/pda/adjusts"), 1);
    const testsupport::RecordedRequest first = server.requests("POST", "/api/pda/adjusts").first();
    QCOMPARE(first.body, QByteArray(adjustBody().dump().c_str()));
    QCOMPARE(first.header("Idempotency-Key"), key.toUtf8());
    QList<StoredRow> rows = f.rows();
    QCOMPARE(rows.size(), kindAfter.isEmpty() ? 0 : 1);
    if (kindAfter.isEmpty())
        return;
    QCOMPARE(rows.first().kind, kindAfter);
    QCOMPARE(rows.first().endpoint, endpointAfter);
    QCOMPARE(rows.first().attempts, attemptsAfter);
    QCOMPARE(rows.first().lastError, errorAfter);
    QCOMPARE(f.queue->failedCount(), attemptsAfter >= 5 ? 1 : 0);
    // The rewritten row has a new action, a reference built from the document number, `ADJUST-31`,
    // and no payload, since a confirmation sends no lines.
    if (kindAfter == u"adjust"_s) {
        QCOMPARE(rows.first().action, u"confirm"_s);
        QCOMPARE(rows.first().refNo, u"ADJUST-31"_s);
        QVERIFY(rows.first().payload.isEmpty());
    }

    // The next replay, with the service answering well now.
    server.script("POST", "/api/pda/adjusts", ScriptedAnswer::json(201, R"({"data":{"id":32}})"));
    // A second creation would now return 32 and not 31, so a duplicate shows itself by a
    // confirmation of document 32. Document 31 stays confirmable for the rows that already have
    // it.
    server.script("POST", "/api/pda/adjusts/31/confirm", ScriptedAnswer::json(200, "{}"));
    server.script("POST", "/api/pda/adjusts/32/confirm", ScriptedAnswer::json(200, "{}"));
    awaitTask(f.queue->flush());
    // Three ways on from the first replay. A given-up row is left as it is, still at 5 with no new
    // request. An `adjust` row sends just its confirmation and is deleted. What remains is the 429
    // case: a second creation, under the first key, followed by its confirmation.
    if (attemptsAfter >= 5) {
        QCOMPARE(server.requestCount("POST", "/api/pda/adjusts"), 1);
        QCOMPARE(f.rows().size(), 1);
        QCOMPARE(f.rows().first().attempts, 5);
    } else if (kindAfter == u"adjust"_s) {
        // Only the confirmation of the document that exists.
        QCOMPARE(server.requestCount("POST", "/api/pda/adjusts"), 1);
        QCOMPARE(server.requestCount("POST", "/api/pda/adjusts/32/confirm"), 0);
        QCOMPARE(f.rows().size(), 0);
    } else {
        // Refused before: sent again, with the same key.
        QCOMPARE(server.requestCount("POST", "/api/pda/adjusts"), 2);
        QCOMPARE(server.requests("POST", "/api/pda/adjusts").last().header("Idempotency-Key"), key.toUtf8());
        QCOMPARE(server.requestCount("POST", "/api/pda/adjusts/32/confirm"), 1);
        QCOMPARE(f.rows().size(), 0);
    }
}

void TestPdaOfflineQueue::aCreationGoesOnlyToAServiceThatAnswers_data() {
    // How the service answers the look before the creation; 0: it never answers.
    QTest::addColumn<int>("lookStatus");
    QTest::addColumn<bool>("serviceUp");
    // The status of this row is not used, as the client is pointed at a closed port and doesn't
    // reach the scripted server.
    QTest::newRow("connection refused") << 200 << false;
    QTest::newRow("gateway failing") << 502 << true;
    QTest::newRow("no answer") << 0 << true;
}

// A creation whose failure could be a refused connection or a broken one would
// have to be given up; a service that does not answer at all is found out
// before anything is sent, so the row waits instead.
void TestPdaOfflineQueue::aCreationGoesOnlyToAServiceThatAnswers() {
    QFETCH(int, lookStatus);
    QFETCH(bool, serviceUp);
    testsupport::ScriptedHttpServer server;
    server.script("GET", "/api/pda/adjusts",
                  lookStatus == 0 ? ScriptedAnswer::stall() : ScriptedAnswer::json(lookStatus, "{}"));
    server.script("POST", "/api/pda/adjusts", ScriptedAnswer::json(201, R"({"data":{"id":31}})"));
    server.script("POST", "/api/pda/adjusts/31/confirm", ScriptedAnswer::json(200, "{}"));
    QueueFixture f(serviceUp ? server.url(u"/api"_s) : u"http://127.0.0.1:9/api"_s);
    f.enqueueAdjust();

    awaitTask(f.queue->flush());
    // All three cases end the same way: no creation was sent, the sent mark is not set and the row
    // is not given up. The mark must not be set before the look has been answered, because a row
    // carrying it is never sent again.
    QCOMPARE(server.requestCount("POST", "/api/pda/adjusts"), 0);
    QCOMPARE(f.rows().size(), 1);
    QVERIFY(!f.rows().first().sent);
    QCOMPARE(f.queue->failedCount(), 0);

    // The service is back: the creation goes out once and is confirmed.
    server.script("GET", "/api/pda/adjusts", ScriptedAnswer::json(200, R"({"data":{"items":[]}})"));
    // The same queue and row go on with a new address, so the second flush shows that the earlier
    // failure left the row fit for sending: one creation, one confirmation, nothing pending.
    f.api.setBaseUrl(server.url(u"/api"_s));
    awaitTask(f.queue->flush());
    QCOMPARE(server.requestCount("POST", "/api/pda/adjusts"), 1);
    QCOMPARE(server.requestCount("POST", "/api/pda/adjusts/31/confirm"), 1);
    QCOMPARE(f.queue->pendingCount(), 0);
}

// Regression: a terminal stopped while the creation was on its way (or whose
// own request may have reached the service) sent it again after the restart.
void TestPdaOfflineQueue::aCreationThatMayHaveGoneOutIsNeverSentAgain() {
    testsupport::ScriptedHttpServer server;
    server.script("GET", "/api/pda/adjusts", ScriptedAnswer::json(200, R"({"data":{"items":[]}})"));
    // The two seconds keep the creation unanswered long enough to open a second fixture on the
    // same file. The limit of 20 s set on the queue below must stay well above them, or the first
    // replay would time out by itself.
    server.script("POST", "/api/pda/adjusts", ScriptedAnswer::json(201, R"({"data":{"id":31}})").after(2s));
    server.script("POST", "/api/pda/adjusts/31/confirm", ScriptedAnswer::json(200, "{}"));
    QTemporaryDir home;
    QueueFixture before(server.url(u"/api"_s), home.path());
    before.queue->setRequestTimeout(20s);
    before.enqueueAdjust();
    bool done = false;
    // Started without waiting, so the replay runs while the test goes on. The queue and the flag
    // are passed as parameters and not captured: the lambda object is a temporary that is gone
    // after this statement, while parameters are kept in the coroutine's frame. Both referenced
    // objects must outlive the replay.
    auto replay = [](PdaOfflineQueue& queue, bool& finished) -> QCoro::Task<void> {
        co_await queue.flush();
        finished = true;
    }(*before.queue, done);
    // Waits until the request has reached the server. Checking the mark from that moment on proves
    // the order of the steps: mark first, then send. The other way round, a stop in between would
    // leave a row that looks unsent.
    QVERIFY(server.waitForRequests("POST", "/api/pda/adjusts", 1));
    // The mark was on disk before the request left.
    QVERIFY(before.rows().first().sent);

    // The terminal restarts while the answer is still on its way.
    {
        // Same home directory, so the same queue file, while the first queue is still waiting for
        // its answer. The new queue finds the mark set, gives the row up with 5 attempts and sends
        // no creation, which keeps the count at 1.
        QueueFixture after(server.url(u"/api"_s), home.path());
        awaitTask(after.queue->flush());
        QCOMPARE(server.requestCount("POST", "/api/pda/adjusts"), 1);
        QCOMPARE(after.rows().first().attempts, 5);
        QCOMPARE(after.rows().first().lastError, kAdjustMayExist);
        QCOMPARE(after.queue->failedCount(), 1);
    }
    // The first replay still holds references to `done` and to the queue, so it has to finish
    // before the test returns. Its answer comes after about two seconds, well within the ten
    // allowed.
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);

    // A row whose caller's own creation may have reached the service keeps the
    // caller's key and is given up without a request.
    server.reset();
    server.setHandler([](const testsupport::RecordedRequest&) { return ScriptedAnswer::json(201, "{}"); });
    QueueFixture screen(server.url(u"/api"_s));
    // A caller whose own request got no answer hands over the key it used and says so. The row is
    // then stored as if already sent: the flush makes no request at all, not even the look before
    // a creation, and gives it up.
    PdaEnqueueOptions options;
    options.idempotencyKey = u"1b4e28ba-2fa1-41d2-883f-0016d3cca427"_s;
    options.mayHaveReachedService = true;
    screen.enqueueAdjust(adjustBody(), options);
    QCOMPARE(screen.rows().first().idempotencyKey, options.idempotencyKey);
    awaitTask(screen.queue->flush());
    QCOMPARE(server.requestCount(), 0);
    QCOMPARE(screen.rows().first().attempts, 5);
    QCOMPARE(screen.rows().first().lastError, kAdjustMayExist);
}

namespace {
// A service that books every damage-out as document 31 and takes everything else.
ScriptedAnswer booksAdjust31(const testsupport::RecordedRequest& request) {
    // A look before the creation gets a bare `{}` here, and that is enough for the creation to go
    // on: what counts is that the service answers, not what it lists.
    return request.path == "/api/pda/adjusts" && request.method == "POST"
               ? ScriptedAnswer::json(201, R"({"data":{"id":31}})")
               : ScriptedAnswer::json(200, "{}");
}
} // namespace

// Regression: queued work was booked in whichever store was signed in at
// replay time.
void TestPdaOfflineQueue::rowsReplayInTheStoreTheyWereMadeIn() {
    testsupport::ScriptedHttpServer server;
    server.setHandler(booksAdjust31);
    QueueFixture f(server.url(u"/api"_s));
    // A row kept from before stores were recorded replays in the current store.
    f.plant(u"receipt"_s, u"/pda/receipts/9/complete"_s, u"POST"_s, QVariant(), u"RECEIPT-9"_s, 1);
    // The store is recorded when a row is added, so changing `storeId` between the calls gives
    // each row its own: 1 for receipt 7, the pick and the damage-out, 2 for receipt 8. The value 3
    // set last should be used just for the planted row, which has no store.
    f.api.storeId = 1;
    f.enqueueReceipt(7);
    awaitTask(f.queue->enqueue(u"writeback_and_complete"_s, u"/pda/picks/15/complete"_s, u"pick_complete"_s,
                               u"PICK-15"_s, Json::parse(R"({"items":[{"id":1,"picked_qty":2}]})")));
    f.enqueueAdjust();
    f.api.storeId = 2;
    f.enqueueReceipt(8);
    f.api.storeId = 3; // the clerk switched stores before the network came back

    awaitTask(f.queue->flush());
    // Each step of a row goes to that row's store, so the look, the creation and the confirmation
    // all carry 1. The planted row comes first because its time stamp is 1, far below the current
    // time the others were given.
    QCOMPARE(storesSent(server), QByteArrayList({
                                     "POST /api/pda/receipts/9/complete @3",
                                     "POST /api/pda/receipts/7/complete @1",
                                     "POST /api/pda/picks/15/pick @1",
                                     "POST /api/pda/picks/15/complete @1",
                                     "GET /api/pda/adjusts @1",
                                     "POST /api/pda/adjusts @1",
                                     "POST /api/pda/adjusts/31/confirm @1",
                                     "POST /api/pda/receipts/8/complete @2",
                                 }));
    QCOMPARE(f.queue->pendingCount(), 0);
}

// Regression: a queue file of the first version (no store, key or sent mark)
// must keep its rows and never create a damage-out twice.
void TestPdaOfflineQueue::aFirstVersionQueueIsUpgraded() {
    testsupport::ScriptedHttpServer server;
    server.setHandler(booksAdjust31);
    QTemporaryDir home;
    {
        // The file as the first version wrote it, with work left in it.
        testsupport::TestEngine engine(home.path());
        platform::SqliteClient sqlite(engine.messenger());
        auto db = awaitTask(sqlite.open(QString::fromLatin1(PdaOfflineQueue::kFileName))).value();
        const QString payload = QString::fromStdString(adjustBody().dump());
        // Four rows, one for each way the upgrade must treat old work: a receipt, a creation not
        // yet tried, and two creations with failed attempts. The column list has no store, key or
        // sent mark, so these have to be added by the queue when it opens the file.
        QList<platform::SqlStatement> v1 = {
            {u"CREATE TABLE queue (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, action TEXT NOT "
             "NULL, endpoint TEXT NOT NULL, method TEXT NOT NULL DEFAULT 'POST', payload TEXT, ref_no TEXT, "
             "attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT, created_at INTEGER NOT NULL)"_s},
            {u"CREATE INDEX idx_queue_created ON queue(created_at)"_s},
            {u"INSERT INTO queue (kind, action, endpoint, ref_no, created_at) VALUES ('receipt', 'complete', "
             "'/pda/receipts/7/complete', 'RECEIPT-7', 1)"_s},
            {u"INSERT INTO queue (kind, action, endpoint, payload, ref_no, created_at) VALUES "
             u"('adjust_create', "
             "'create_and_confirm', '/pda/adjusts', ?, 'ADJUST-NEW-破损', 2)"_s,
             {payload}},
            // Timed out under the first version.
            {u"INSERT INTO queue (kind, action, endpoint, payload, ref_no, attempts, last_error, created_at) "
             "VALUES ('adjust_create', 'create_unanswered', '/pda/adjusts', ?, 'ADJUST-NEW-a', 1, "
             "'请求超时，请稍后重试', 3)"_s,
             {payload}},
            // Answered 5xx under the first version: the service may have booked it.
            {u"INSERT INTO queue (kind, action, endpoint, payload, ref_no, attempts, last_error, created_at) "
             "VALUES ('adjust_create', 'create_and_confirm', '/pda/adjusts', ?, 'ADJUST-NEW-b', 2, "
             "'服务暂时不可用，请稍后重试', 4)"_s,
             {payload}},
        };
        QVERIFY(awaitTask(db->batch(v1)).ok());
        // The version number is what tells the queue that the file has the old layout. The
        // connection is closed before the queue opens the same file in the block below.
        QVERIFY(awaitTask(db->setVersion(1)).ok());
        awaitTask(db->close());
        testsupport::drainChannels(engine.messenger());
    }

    QueueFixture f(server.url(u"/api"_s), home.path());
    f.api.storeId = 2;
    awaitTask(f.queue->loadCounters());
    QCOMPARE(f.queue->pendingCount(), 4);
    QCOMPARE(awaitTask(f.database().version()).value(), PdaOfflineQueue::kSchemaVersion);
    const QList<StoredRow> upgraded = f.rows();
    // Rows come in id order, so index 1 is the untried creation and index 2 the one that timed
    // out. Each needs a key of its own: the service answers a repeated key with the document it
    // already has, so two rows sharing one would end up as a single booking.
    QVERIFY(!QUuid::fromString(upgraded.at(1).idempotencyKey).isNull());
    QVERIFY(upgraded.at(1).idempotencyKey != upgraded.at(2).idempotencyKey);

    awaitTask(f.queue->flush());
    // The receipt and the untried creation are replayed, in the store that is current now because
    // old rows name none. The two creations with earlier attempts appear nowhere in the list:
    // their first try may have been booked, so they are given up unsent.
    QCOMPARE(storesSent(server), QByteArrayList({
                                     "POST /api/pda/receipts/7/complete @2",
                                     "GET /api/pda/adjusts @2",
                                     "POST /api/pda/adjusts @2",
                                     "POST /api/pda/adjusts/31/confirm @2",
                                 }));
    QCOMPARE(server.requests("POST", "/api/pda/adjusts").first().header("Idempotency-Key"),
             upgraded.at(1).idempotencyKey.toUtf8());
    const QList<StoredRow> left = f.rows();
    QCOMPARE(left.size(), 2);
    for (const StoredRow& row : left) {
        QCOMPARE(row.attempts, 5);
        QCOMPARE(row.lastError, kAdjustMayExist);
    }
}

void TestPdaOfflineQueue::flushIsSingleFlight() {
    testsupport::ScriptedHttpServer server;
    // The delay keeps the first replay open while the test calls `flush()` again. It equals the
    // fixture's usual time limit of 300 ms, which is why the limit is raised below.
    server.script("POST", "/api/pda/receipts/7/complete", ScriptedAnswer::json(200, "{}").after(300ms));
    QueueFixture f(server.url(u"/api"_s));
    f.queue->setRequestTimeout(20s);
    f.enqueueReceipt(7);

    bool firstDone = false;
    // Runs beside the test and sets the flag once `flush()` has come back, so `firstDone` tells
    // whether the first replay is still on its way. Queue and flag are parameters for the sake of
    // the coroutine's lifetime, as the closure is a temporary.
    auto first = [](PdaOfflineQueue& queue, bool& done) -> QCoro::Task<void> {
        co_await queue.flush();
        done = true;
    }(*f.queue, firstDone);
    QVERIFY(server.waitForRequests(1));
    QVERIFY(f.queue->flushing());
    // Started again while the first replay runs (network back, app resumed, sync button).
    awaitTask(f.queue->flush());
    // Both extra calls return at once, without waiting for the running replay; `firstDone` is
    // still false after them. Had either started a replay of its own, receipt 7 would be posted
    // twice.
    awaitTask(f.queue->flush());
    QVERIFY(!firstDone);
    // An operation added meanwhile waits for the next flush.
    server.script("POST", "/api/pda/receipts/8/complete", ScriptedAnswer::json(200, "{}"));
    f.enqueueReceipt(8);
    QTRY_VERIFY(firstDone);
    QCOMPARE(server.requestCount("POST", "/api/pda/receipts/7/complete"), 1);
    QCOMPARE(server.requestCount("POST", "/api/pda/receipts/8/complete"), 0);
    // Receipt 8 was added during the run and is the one row left. The flush after this one picks
    // it up, so the work isn't lost, just later.
    QCOMPARE(f.queue->pendingCount(), 1);
    awaitTask(f.queue->flush());
    QCOMPARE(server.requestCount("POST", "/api/pda/receipts/8/complete"), 1);
    QCOMPARE(f.queue->pendingCount(), 0);
}

void TestPdaOfflineQueue::countersAfterRestartAndDurableWrites() {
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/pda/receipts/7/complete",
                  ScriptedAnswer::json(422, R"({"message":"不能入库"})"));
    QTemporaryDir home;
    {
        QueueFixture f(server.url(u"/api"_s), home.path());
        f.enqueueReceipt(7);
        f.enqueueReceipt(8);
        // Receipt 7 is refused and given up, receipt 8 times out and keeps four more attempts.
        // That leaves two rows pending of which one counts as failed, the mixed state the counters
        // must bring back after the restart.
        server.script("POST", "/api/pda/receipts/8/complete", ScriptedAnswer::stall());
        awaitTask(f.queue->flush());
        QCOMPARE(f.queue->pendingCount(), 2);
        QCOMPARE(f.queue->failedCount(), 1);
        // Every commit waits for the disk (2 is FULL).
        const auto mode = awaitTask(f.database().query(u"PRAGMA synchronous"_s));
        QCOMPARE(mode.value().value(0, 0).toInt(), 2);
    }
    QueueFixture restarted(server.url(u"/api"_s), home.path());
    QSignalSpy changed(restarted.queue.get(), &PdaOfflineQueue::changed);
    // A new queue knows nothing of its file until it has loaded: the counter is 0 although two
    // rows are stored. `loadCounters()` then reads both numbers and announces them with a single
    // signal, not one per counter.
    QCOMPARE(restarted.queue->pendingCount(), 0);
    awaitTask(restarted.queue->loadCounters());
    QCOMPARE(restarted.queue->pendingCount(), 2);
    QCOMPARE(restarted.queue->failedCount(), 1);
    QCOMPARE(changed.count(), 1);

    // A queue with nothing left to replay neither notifies nor changes its counters.
    QueueFixture empty(server.url(u"/api"_s));
    QSignalSpy quiet(empty.queue.get(), &PdaOfflineQueue::changed);
    awaitTask(empty.queue->flush());
    QCOMPARE(quiet.count(), 0);
    QCOMPARE(empty.queue->pendingCount(), 0);
}

void TestPdaOfflineQueue::malformedRowsAreHandledWithoutRequests() {
    testsupport::ScriptedHttpServer server;
    server.setHandler([](const testsupport::RecordedRequest&) { return ScriptedAnswer::json(200, "{}"); });
    QueueFixture f(server.url(u"/api"_s));
    // The first three rows can't be turned into a request: a payload that isn't JSON, one that is
    // an array and not an object, and an empty endpoint. None is sent and none remains afterwards,
    // as no later replay could do better with them.
    f.plant(u"receipt"_s, u"/pda/receipts/1/complete"_s, u"POST"_s, u"not json {"_s, u"RECEIPT-1"_s, 1);
    f.plant(u"receipt"_s, u"/pda/receipts/2/complete"_s, u"POST"_s, u"[1,2]"_s, u"RECEIPT-2"_s, 2);
    f.plant(u"receipt"_s, u""_s, u"POST"_s, QVariant(), u"RECEIPT-3"_s, 3);
    f.plant(u"pick_complete"_s, u"/pda/picks/complete"_s, u"POST"_s, uR"({"items":[{"id":1}]})"_s, QVariant(),
            4);
    // This one has a usable reference but no lines. Like the pick before it, which has lines but
    // no number in reference or path, it is kept and shown to the clerk, since the goods were
    // really picked.
    f.plant(u"pick_complete"_s, u"/pda/picks/9/complete"_s, u"POST"_s, QVariant(), u"PICK-9"_s, 5);
    f.plant(u"adjust_create"_s, u"/pda/adjusts"_s, u"POST"_s, u"{\"items\":"_s, u"ADJUST-NEW-x"_s, 6);
    // A hostile reference cannot lead the pick replay to another path.
    f.plant(u"pick_complete"_s, u"/pda/picks/x/complete"_s, u"POST"_s, uR"({"items":[{"id":1}]})"_s,
            u"PICK-../../receipts/1"_s, 7);
    // Two dots contain nothing that escaping would change, and as a path segment they mean one
    // level up. So this reference is refused before sending, while the one above is sent with its
    // slashes escaped.
    f.plant(u"pick_complete"_s, u"/pda/picks/x/complete"_s, u"POST"_s, uR"({"items":[{"id":1}]})"_s,
            u"PICK-.."_s, 8);
    // A method stored in lower case is still honoured.
    f.plant(u"receipt"_s, u"/pda/receipts/4/items"_s, u"put"_s, uR"({"items":[]})"_s, u"RECEIPT-4"_s, 9);

    awaitTask(f.queue->flush());
    QCOMPARE(postedPaths(server), QByteArrayList({"POST /api/pda/picks/../../receipts/1/pick",
                                                  "POST /api/pda/picks/../../receipts/1/complete",
                                                  "PUT /api/pda/receipts/4/items"}));
    // `path` is the decoded form, so the list above shows plain slashes. The raw target shows what
    // really went out: `%2F` keeps the whole reference inside one segment below `/pda/picks/`,
    // where no other endpoint can be met.
    QCOMPARE(server.requests().first().target, QByteArray("/api/pda/picks/..%2F..%2Freceipts%2F1/pick"));
    const QList<StoredRow> rows = f.rows();
    // Of nine planted rows two were sent and deleted, the odd reference and the PUT, and four were
    // dropped as unreadable. The three left are the pick without a number, the one without lines
    // and the one whose reference is `PICK-..`; each has lost one attempt.
    QCOMPARE(rows.size(), 3);
    for (const StoredRow& row : rows) {
        QCOMPARE(row.kind, u"pick_complete"_s);
        QCOMPARE(row.attempts, 1);
        QCOMPARE(row.lastError, u"拣货单离线数据不完整，请到单据中心核对"_s);
    }
    QCOMPARE(f.queue->pendingCount(), 3);
}

void TestPdaOfflineQueue::replaysAgainstTheDevelopmentService() {
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    QueueFixture f(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(f.api));
    PdaApi pda(f.api);

    // A receipt being checked, a pending pick order and a new damage-out, all
    // done while the network was down.
    const auto receipts = awaitTask(pda.receipts(1));
    qint64 receiptId = 0;
    // Takes the last receipt in the list that is being checked. If the service has none, the id
    // stays 0 and the check below ends the test before a path is built from it.
    for (const Json& r : receipts.data())
        if (r["status"] == "receiving")
            receiptId = r["id"].get<qint64>();
    QVERIFY(receiptId > 0);
    const auto picks = awaitTask(pda.pickList(u"pending"_s, 1));
    QVERIFY(!picks.data().empty());
    const qint64 pickId = picks.data().front()["id"].get<qint64>();
    const Json pick = awaitTask(pda.pickDetail(pickId)).data();
    Json picked = Json::array();
    // Picks the full required quantity of each line, so that the completion has no reason to be
    // refused.
    for (const Json& line : pick["items"])
        picked.push_back(Json{{"id", line["id"]}, {"picked_qty", line["required_qty"]}});
    Json adjust = adjustBody();
    // The product comes from the pick order and the warehouse is set to 1 to fit the service's own
    // data; the numbers in `adjustBody()` are made for the scripted server.
    adjust["items"][0]["product_id"] = pick["items"][0]["product_id"];
    adjust["warehouse_id"] = 1;
    adjust["items"][0]["quantity"] = 1;

    awaitTask(f.queue->enqueue(u"complete"_s, PdaApi::receiptCompletePath(receiptId), u"receipt"_s,
                               u"RECEIPT-%1"_s.arg(receiptId)));
    Json pickPayload = Json::object();
    pickPayload["items"] = picked;
    awaitTask(f.queue->enqueue(u"writeback_and_complete"_s, PdaApi::pickCompletePath(QString::number(pickId)),
                               u"pick_complete"_s, u"PICK-%1"_s.arg(pickId), pickPayload));
    awaitTask(f.queue->enqueue(u"create_and_confirm"_s, PdaApi::adjustsPath(), u"adjust_create"_s,
                               u"ADJUST-NEW-破损"_s, adjust));
    QCOMPARE(f.queue->pendingCount(), 3);

    awaitTask(f.queue->flush(), 60000);
    QCOMPARE(f.queue->pendingCount(), 0);
    QCOMPARE(f.queue->failedCount(), 0);
    QVERIFY(awaitTask(pda.receiptDetail(receiptId)).data()["status"] == "completed");
    QVERIFY(awaitTask(pda.pickDetail(pickId)).data()["status"] == "completed");
    // Reads the first entry of the list as the document just made. Its status proves that both
    // steps ran: a creation alone would have left a draft.
    const auto adjusts = awaitTask(pda.adjustList(1));
    QVERIFY(adjusts.data().front()["status"] == "confirmed");
    QVERIFY(adjusts.data().front()["reason"] == "破损");

    // The same completion replayed again (a terminal that queued it twice): the
    // service answers 409 and the row is done, not given up.
    awaitTask(f.queue->enqueue(u"complete"_s, PdaApi::receiptCompletePath(receiptId), u"receipt"_s,
                               u"RECEIPT-%1"_s.arg(receiptId)));
    // The receipt is already completed, so this replay is answered with 409. The empty counters
    // show that the row was deleted and not given up.
    awaitTask(f.queue->flush());
    QCOMPARE(f.queue->pendingCount(), 0);
    QCOMPARE(f.queue->failedCount(), 0);
}

// The rows of the adjustment list of warehouse `warehouseId` whose reason is `reason`.
std::vector<Json> adjustsWithReason(PdaApi& pda, qint64 warehouseId, const std::string& reason) {
    // The callers use a reason of their own for each document, so the size of the result is the
    // number of times that one operation was booked. Rows are copied because the listing ends with
    // this function.
    std::vector<Json> found;
    const ApiResult<PdaApi::Rows> listed = awaitTask(pda.adjustList(warehouseId));
    for (const Json& row : listed.data())
        if (row["reason"] == reason)
            found.push_back(row);
    return found;
}

void TestPdaOfflineQueue::theDevelopmentServiceBooksEachRowOnceInItsOwnStore() {
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    QueueFixture f(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(f.api, 1));
    PdaApi pda(f.api);
    Json gift = Json::parse(R"({"warehouse_id":2,"adjust_type":"gift","reason":"厂家赠品-门店1",)"
                            R"("items":[{"product_id":1,"quantity":2,"cost_price":0}]})");

    // Made in store 1 (its own warehouse 2) while offline; the clerk then
    // works in store 2 when the network returns.
    f.enqueueAdjust(gift);
    // Made in a store this account may not work in: refused, and shown as given up.
    f.api.storeId = 3;
    f.enqueueReceipt(1);
    f.api.storeId = 2;
    // Flushed with store 2 selected. The gift still goes to store 1, where it was made, and the
    // receipt goes to store 3 and is refused, which leaves one row that is pending and failed at
    // once.
    awaitTask(f.queue->flush(), 60000);
    QCOMPARE(f.queue->pendingCount(), 1);
    QCOMPARE(f.queue->failedCount(), 1);
    QCOMPARE(f.rows().first().lastError, u"无权访问该门店的数据"_s);
    // The list is asked for in the current store, and warehouse 2 belongs to store 1, so the
    // client has to be switched back before looking.
    f.api.storeId = 1;
    std::vector<Json> booked = adjustsWithReason(pda, 2, "厂家赠品-门店1");
    QCOMPARE(booked.size(), size_t(1));
    QVERIFY(booked.front()["status"] == "confirmed");

    // The screen's own creation went through but its answer was lost; the row
    // it queued carries the same key, and the service gives back that document.
    gift["reason"] = "厂家赠品-同一张";
    // The key is made outside the queue so that the direct request and the queued row can share
    // it. With two different keys the service would take them for two gifts and the list would
    // show two.
    const QString key = PdaApi::newIdempotencyKey();
    PdaApi::Rows lines;
    lines.push_back(gift["items"][0]);
    // This call creates the document and leaves it unconfirmed. The replay of the queued row gets
    // the same document back, then confirms it, so the one entry found below has the id from here
    // and the status `confirmed`.
    const ApiResult<Json> direct =
        awaitTask(pda.createAdjust(u"gift"_s, lines, u"厂家赠品-同一张"_s, 2, key));
    QVERIFY(direct.isSuccess());
    PdaEnqueueOptions options;
    options.idempotencyKey = key;
    f.enqueueAdjust(gift, options);
    awaitTask(f.queue->flush(), 60000);
    QCOMPARE(f.queue->pendingCount(), 1); // the store-3 row stays given up
    booked = adjustsWithReason(pda, 2, "厂家赠品-同一张");
    QCOMPARE(booked.size(), size_t(1));
    QVERIFY(booked.front()["id"] == direct.data()["id"]);
    QVERIFY(booked.front()["status"] == "confirmed");
}

void TestPdaOfflineQueue::aCreationBookedBeforeItsAnswerBrokeIsNotBookedAgain_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("booked, then the connection dropped") << u"apply_then_drop"_s;
    QTest::newRow("booked, then a gateway time-out") << u"apply_then_status"_s;
    QTest::newRow("booked, then a portal's HTML page") << u"apply_then_html"_s;
    QTest::newRow("booked, then the answer cut off") << u"truncate"_s;
}

// The faults that double work: the service books the damage-out, and the
// terminal never learns it. The row is given up for the clerk to check, and
// nothing is booked a second time (Qt's own re-send included).
void TestPdaOfflineQueue::aCreationBookedBeforeItsAnswerBrokeIsNotBookedAgain() {
    QFETCH(QString, action);
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    QueueFixture f(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(f.api, 1));
    // The fault switch lies outside `/api`, so a second client is needed with those four
    // characters cut from the end of the address.
    ErpApiClient faults(devserver.baseUrl().chopped(int(qstrlen("/api"))));
    const Json fault{
        {"path", "/api/pda/adjusts"}, {"method", "POST"}, {"action", action.toStdString()}, {"count", 2}};
    QVERIFY(awaitTask(faults.post(u"/__dev/faults"_s, fault)).isSuccess());
    // The name of the fault is part of the reason, so every table row counts its own document in
    // the list.
    const std::string reason = "赠品-" + action.toStdString();
    Json damage = Json::parse(R"({"warehouse_id":2,"adjust_type":"gift",)"
                              R"("items":[{"product_id":1,"quantity":1,"cost_price":0}]})");
    damage["reason"] = reason;
    f.enqueueAdjust(damage);

    awaitTask(f.queue->flush(), 60000);
    // The second flush is the real check: the network works and the row is still stored, but it
    // has been given up by the first one, so the creation must not leave again. The service's list
    // then still holds one document.
    awaitTask(f.queue->flush(), 60000);
    const QList<StoredRow> rows = f.rows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().attempts, PdaOfflineQueue::kMaxAttempts);
    QCOMPARE(rows.first().lastError, u"报损单可能已建立，请到单据中心核对后再补录"_s);
    QCOMPARE(f.queue->failedCount(), 1);
    PdaApi pda(f.api);
    QCOMPARE(adjustsWithReason(pda, 2, reason).size(), size_t(1));
}

namespace {
// The operations screens send, with the ids the scripted service knows.
PdaOperation operationNamed(const QString& name) {
    // A name that matches none of the three tests here falls through to the confirmation of
    // document 31, so a misspelt name in the table gives that operation and no error.
    if (name == u"receipt"_s)
        return PdaOperation::receiptCompletion(7);
    if (name == u"pick"_s)
        return PdaOperation::pickCompletion(15, {{1, 2}, {3, 0.5}});
    if (name == u"adjust create"_s) {
        PdaAdjustDraft draft;
        draft.type = u"damage"_s;
        draft.typeLabel = u"报损"_s;
        draft.warehouseId = 2;
        // The blanks around the reason are there on purpose: `expectedRow()` has it trimmed, both
        // in the payload and in the reference `ADJUST-NEW-破损`.
        draft.reason = u"  破损 "_s;
        // The three values are product, quantity and cost price, stored as
        // `"product_id":5,"quantity":2,"cost_price":3.5`.
        draft.lines = {{5, 2, 3.5}};
        return PdaOperation::adjustCreation(draft);
    }
    return PdaOperation::adjustConfirmation(31, u"报损"_s);
}

// The row each operation is kept as.
StoredRow expectedRow(const QString& name) {
    StoredRow row;
    if (name == u"receipt"_s) {
        row.kind = u"receipt"_s;
        row.action = u"complete"_s;
        row.endpoint = u"/pda/receipts/7/complete"_s;
        row.refNo = u"RECEIPT-7"_s;
    } else if (name == u"pick"_s) {
        row.kind = u"pick_complete"_s;
        row.action = u"writeback_and_complete"_s;
        row.endpoint = u"/pda/picks/15/complete"_s;
        row.payload = uR"({"items":[{"id":1,"picked_qty":2},{"id":3,"picked_qty":0.5}]})"_s;
        row.refNo = u"PICK-15"_s;
    } else if (name == u"adjust create"_s) {
        row.kind = u"adjust_create"_s;
        row.action = u"create_and_confirm"_s;
        row.endpoint = u"/pda/adjusts"_s;
        row.payload = uR"({"warehouse_id":2,"adjust_type":"damage","reason":"破损",)"
                      uR"("items":[{"product_id":5,"quantity":2,"cost_price":3.5}]})"_s;
        row.refNo = u"ADJUST-NEW-破损"_s;
    } else {
        // The same shape a creation row takes when its document was made but not confirmed, so
        // both are replayed by the same rules.
        row.kind = u"adjust"_s;
        row.action = u"confirm"_s;
        row.endpoint = u"/pda/adjusts/31/confirm"_s;
        row.refNo = u"ADJUST-31"_s;
    }
    return row;
}

// Key order and values, numbers compared as numbers.
bool samePayload(const QString& stored, const QString& expected) {
    // An empty text stands for a NULL payload and isn't valid JSON, so it is dealt with before
    // parsing. Two empty ones match, an empty one against a filled one doesn't.
    if (stored.isEmpty() || expected.isEmpty())
        return stored.isEmpty() && expected.isEmpty();
    return Json::parse(stored.toStdString()) == Json::parse(expected.toStdString());
}

// A service that takes every step; damage-outs become document 31, "BS1".
ScriptedAnswer takesEveryStep(const testsupport::RecordedRequest& request) {
    // Asked first because the GET on the same path must not get document 31. The confirmation
    // carries the number `BS1`, which the success message of the operation has to quote.
    if (request.method == "POST" && request.path == "/api/pda/adjusts")
        return ScriptedAnswer::json(201, R"({"data":{"id":31,"status":"draft"}})");
    if (request.path == "/api/pda/adjusts/31/confirm")
        return ScriptedAnswer::json(200, R"({"data":{"id":31,"adjust_no":"BS1","status":"confirmed"}})");
    if (request.method == "GET")
        return ScriptedAnswer::json(200, R"({"data":{"items":[]}})");
    return ScriptedAnswer::json(200, R"({"data":{"status":"completed"}})");
}
} // namespace

void TestPdaOfflineQueue::sendOrQueue_data() {
    QTest::addColumn<QString>("operation");
    // How the first try goes: "answered" (every step taken), "no network",
    // "time-out" (its last step never answers), "422".
    QTest::addColumn<QString>("firstTry");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArrayList>("sent");
    // The requests of the next flush; the row is given up when there are none.
    QTest::addColumn<QByteArrayList>("replayed");

    const QByteArrayList receipt{"POST /api/pda/receipts/7/complete"};
    const QByteArrayList pick{"POST /api/pda/picks/15/pick", "POST /api/pda/picks/15/complete"};
    // A creation is preceded by its look even when it is sent directly from a screen, so two
    // requests are expected where the others need one per step. The confirmation isn't part of
    // this list: it is a separate operation for a screen, and a second step for a replayed row.
    const QByteArrayList create{"GET /api/pda/adjusts", "POST /api/pda/adjusts"};
    const QByteArrayList confirm{"POST /api/pda/adjusts/31/confirm"};
    // The outcomes are kept as plain integers, so the table needs no meta type for the enum; the
    // test casts the result the same way.
    const int sent = int(PdaSendResult::Outcome::sent);
    const int queued = int(PdaSendResult::Outcome::queued);
    const int refused = int(PdaSendResult::Outcome::refused);
    const QString offlineIn = u"当前无网络，已离线保存，联网后自动入库"_s;
    const QString offlineOut = u"当前无网络，已离线保存，联网后自动出库"_s;
    const QString offlineCreate = u"当前无网络，报损已离线保存，联网后自动提交"_s;
    const QString offlineConfirm = u"当前无网络，单据已建（待确认），联网后自动扣减库存"_s;

    QTest::newRow("receipt sent") << u"receipt"_s << u"answered"_s << sent << u"入库成功"_s << receipt
                                  << QByteArrayList();
    QTest::newRow("receipt without network")
        << u"receipt"_s << u"no network"_s << queued << offlineIn << QByteArrayList() << receipt;
    // One request in the first try, although a replay would repeat it three times: a clerk is
    // waiting at the screen. The row is then sent again in full, which is allowed because a
    // completion already applied is answered with 409.
    QTest::newRow("receipt timed out")
        << u"receipt"_s << u"time-out"_s << queued << offlineIn << receipt << receipt;
    QTest::newRow("receipt refused") << u"receipt"_s << u"422"_s << refused << u"明细有误"_s << receipt
                                     << QByteArrayList();

    QTest::newRow("pick sent") << u"pick"_s << u"answered"_s << sent << u"拣货完成，库存已扣减"_s << pick
                               << QByteArrayList();
    QTest::newRow("pick without network")
        << u"pick"_s << u"no network"_s << queued << offlineOut << QByteArrayList() << pick;
    // Both steps are replayed although the first was answered, since the stored row keeps the
    // lines and doesn't record how far it got.
    QTest::newRow("pick completion timed out")
        << u"pick"_s << u"time-out"_s << queued << offlineOut << pick << pick;
    // Quantities refused: the pick is not completed with the old ones.
    QTest::newRow("pick refused") << u"pick"_s << u"422"_s << refused << u"明细有误"_s
                                  << QByteArrayList{pick.first()} << QByteArrayList();

    // A creation is said by its confirmation, which follows.
    QTest::newRow("damage-out created")
        << u"adjust create"_s << u"answered"_s << sent << QString() << create << QByteArrayList();
    // Nothing left the terminal, so the creation can be replayed without doubt and the flush sends
    // three requests: look, creation, confirmation.
    QTest::newRow("damage-out without network") << u"adjust create"_s << u"no network"_s << queued
                                                << offlineCreate << QByteArrayList() << (create + confirm);
    // It may have been booked: kept for the clerk to check, never sent again.
    QTest::newRow("damage-out creation timed out")
        << u"adjust create"_s << u"time-out"_s << queued
        << u"网络中断，无法确认报损是否已提交，请联网后到单据中心核对，勿重复提交"_s << create
        << QByteArrayList();
    QTest::newRow("damage-out refused")
        << u"adjust create"_s << u"422"_s << refused << u"明细有误"_s << create << QByteArrayList();

    QTest::newRow("damage-out confirmed")
        << u"adjust confirm"_s << u"answered"_s << sent << u"报损已完成（BS1），库存已更新"_s << confirm
        << QByteArrayList();
    QTest::newRow("confirmation without network")
        << u"adjust confirm"_s << u"no network"_s << queued << offlineConfirm << QByteArrayList() << confirm;
    QTest::newRow("confirmation timed out")
        << u"adjust confirm"_s << u"time-out"_s << queued << offlineConfirm << confirm << confirm;
    QTest::newRow("confirmation refused") << u"adjust confirm"_s << u"422"_s << refused
                                          << u"单据已建但确认失败：明细有误"_s << confirm << QByteArrayList();
}

// One call per operation: sent now, kept only for lack of network or answer
// (exactly the row its replay needs, booked once by the next flush), refused
// with the service's first field message otherwise.
void TestPdaOfflineQueue::sendOrQueue() {
    QFETCH(QString, operation);
    QFETCH(QString, firstTry);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    QFETCH(QByteArrayList, sent);
    QFETCH(QByteArrayList, replayed);
    testsupport::ScriptedHttpServer server;
    // The step that stalls on a time-out: the last one the operation sends.
    const QByteArray lastStep = sent.isEmpty() ? QByteArray() : sent.last();
    server.setHandler([firstTry, lastStep](const testsupport::RecordedRequest& request) {
        // Compares method and path together, because the look and the creation share a path. For a
        // creation the GET is answered and the POST stalls; for a pick the quantities are taken
        // and the completion stalls.
        if (firstTry == u"time-out"_s && request.method + ' ' + request.path == lastStep)
            return ScriptedAnswer::stall();
        // Limited to POST so that the look gets through and the refusal falls on the creation
        // itself. The answer has a general message and one for the field, and the clerk must be
        // shown the second.
        if (firstTry == u"422"_s && request.method == "POST")
            return ScriptedAnswer::json(422, R"({"message":"数据有误","errors":{"items":["明细有误"]}})");
        return takesEveryStep(request);
    });
    // Port 9 (discard) has no listener here: the connection is refused.
    QueueFixture f(firstTry == u"no network"_s ? u"http://127.0.0.1:9/api"_s : server.url(u"/api"_s));
    // Set up before the call and read right after it, ahead of the first `f.rows()`, whose loading
    // of the counters may signal too.
    QSignalSpy changed(f.queue.get(), &PdaOfflineQueue::changed);
    const PdaOperation op = operationNamed(operation);

    const PdaSendResult result = awaitTask(f.queue->sendOrQueue(op));
    // Listeners hear of a kept row, and of nothing else.
    QCOMPARE(changed.count(), outcome == int(PdaSendResult::Outcome::queued) ? 1 : 0);
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(result.message, message);
    QCOMPARE(postedPaths(server), sent);
    // The error is there for queued and refused operations alike, so its presence doesn't tell the
    // two apart; the outcome does.
    QCOMPARE(result.error.has_value(), outcome != int(PdaSendResult::Outcome::sent));
    if (outcome == int(PdaSendResult::Outcome::sent) && operation == u"receipt"_s)
        QVERIFY(result.answer == Json::parse(R"({"status":"completed"})"));
    // The key belongs to the operation, not to the single request. The row stored for it must have
    // the same one, so that the service can recognise a later send.
    if (operation == u"adjust create"_s && !sent.isEmpty()) {
        const auto creations = server.requests("POST", "/api/pda/adjusts");
        QCOMPARE(creations.first().header("Idempotency-Key"), op.idempotencyKey().toUtf8());
        QVERIFY(!QUuid::fromString(op.idempotencyKey()).isNull());
        if (outcome == int(PdaSendResult::Outcome::sent))
            QCOMPARE(jsonIntOrNull(jsonAt(result.answer, "id")), std::optional<qint64>(31));
    }

    const QList<StoredRow> rows = f.rows();
    // A sent or refused operation leaves no row. Storing a refused one would repeat an error the
    // clerk has already been told about and can put right on the screen.
    if (outcome != int(PdaSendResult::Outcome::queued)) {
        QVERIFY(rows.isEmpty());
        QCOMPARE(f.queue->pendingCount(), 0);
        return;
    }
    QVERIFY(result.rowId > 0);
    // Only a creation whose answer was lost may exist on the service already.
    QCOMPARE(result.mayHaveBeenBooked, message.contains(u"无法确认"_s));
    QCOMPARE(f.queue->pendingCount(), 1);
    QCOMPARE(rows.size(), 1);
    const StoredRow expected = expectedRow(operation);
    QCOMPARE(rows.first().kind, expected.kind);
    QCOMPARE(rows.first().action, expected.action);
    QCOMPARE(rows.first().endpoint, expected.endpoint);
    QCOMPARE(rows.first().refNo, expected.refNo);
    QVERIFY2(samePayload(rows.first().payload, expected.payload), qPrintable(rows.first().payload));
    // The direct try isn't counted: the row starts with all five attempts.
    QCOMPARE(rows.first().attempts, 0);
    QCOMPARE(rows.first().idempotencyKey, op.idempotencyKey());
    // Only a creation whose answer was lost may already be booked.
    QCOMPARE(rows.first().sent, operation == u"adjust create"_s && firstTry == u"time-out"_s);

    // The network is back and the service answers everything.
    server.reset();
    server.setHandler(takesEveryStep);
    // The operation now meets a service that takes everything, so what is sent from here on
    // depends on the stored row alone.
    f.api.setBaseUrl(server.url(u"/api"_s));
    awaitTask(f.queue->flush());
    // The second flush must add nothing. The list compared below covers both, so a row replayed
    // twice would show up as extra requests.
    awaitTask(f.queue->flush());
    QCOMPARE(postedPaths(server), replayed);
    if (replayed.isEmpty()) {
        QCOMPARE(f.rows().size(), 1);
        QCOMPARE(f.rows().first().attempts, PdaOfflineQueue::kMaxAttempts);
        QCOMPARE(f.rows().first().lastError, kAdjustMayExist);
        QCOMPARE(f.queue->failedCount(), 1);
    } else {
        QVERIFY(f.rows().isEmpty());
        QCOMPARE(f.queue->pendingCount(), 0);
        if (operation == u"adjust create"_s)
            QCOMPARE(server.requests("POST", "/api/pda/adjusts").first().header("Idempotency-Key"),
                     op.idempotencyKey().toUtf8());
    }
}

void TestPdaOfflineQueue::anOperationThatCannotBeKeptIsNotSaidToBe() {
    QueueFixture f(u"http://127.0.0.1:9/api"_s);

    // The queue's database is gone: the clerk must not be told it was saved.
    awaitTask(f.queue->dispose());
    // There is neither a network nor a database, so the operation can't be sent or kept. The
    // outcome is `refused` and not `queued`, and the message asks the clerk to try again, because
    // a promise to send it later would lose the work unnoticed.
    const PdaSendResult unkept = awaitTask(f.queue->sendOrQueue(PdaOperation::receiptCompletion(7)));
    QCOMPARE(unkept.outcome, PdaSendResult::Outcome::refused);
    QCOMPARE(unkept.message, u"当前无网络，本机也未能保存，请联网后重试"_s);
}

// The real service: what was done without network is booked once when it
// returns; a refusal is said with the service's own field message.
void TestPdaOfflineQueue::sendOrQueueAgainstTheDevelopmentService() {
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    QueueFixture f(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(f.api, 1));
    PdaApi pda(f.api);

    qint64 receiptId = 0;
    const ApiResult<PdaApi::Rows> receipts = awaitTask(pda.receipts(1));
    for (const Json& r : receipts.data())
        if (r["status"] == "receiving")
            receiptId = r["id"].get<qint64>();
    QVERIFY(receiptId > 0);
    const qint64 pickId = awaitTask(pda.pickList(u"pending"_s, 1)).data().front()["id"].get<qint64>();
    const Json pick = awaitTask(pda.pickDetail(pickId)).data();
    QList<PdaPickedLine> picked;
    // Quantities are read as doubles, since a picked amount may be a fraction, as the 0.5 in the
    // scripted pick shows.
    for (const Json& line : pick["items"])
        picked.append({line["id"].get<qint64>(), line["required_qty"].get<double>()});
    PdaAdjustDraft gift;
    gift.type = u"gift"_s;
    gift.typeLabel = u"赠品入库"_s;
    gift.warehouseId = 2;
    gift.reason = u"厂家赠品-离线"_s;
    gift.lines = {{1, 2, 0}};

    // A refusal is never kept.
    PdaAdjustDraft damage = gift;
    // Turned into a damage-out whose reason is nothing but blanks. The service is reachable and
    // says no, so the outcome must be `refused` with its own wording; the count of exactly three
    // rows further down also shows that this one was not stored.
    damage.type = u"damage"_s;
    damage.typeLabel = u"报损"_s;
    damage.reason = u"   "_s;
    const PdaSendResult refused = awaitTask(f.queue->sendOrQueue(PdaOperation::adjustCreation(damage)));
    QCOMPARE(refused.outcome, PdaSendResult::Outcome::refused);
    QCOMPARE(refused.message, u"请填写报损原因"_s);

    // The network drops.
    f.api.setBaseUrl(u"http://127.0.0.1:9/api"_s);
    // Each of the three kinds is tried against the closed port and stored. They are made from the
    // ids read above, while the service could still be reached.
    for (const PdaOperation& op :
         {PdaOperation::receiptCompletion(receiptId), PdaOperation::pickCompletion(pickId, picked),
          PdaOperation::adjustCreation(gift)})
        QCOMPARE(awaitTask(f.queue->sendOrQueue(op)).outcome, PdaSendResult::Outcome::queued);
    QCOMPARE(f.queue->pendingCount(), 3);

    f.api.setBaseUrl(devserver.baseUrl());
    awaitTask(f.queue->flush(), 60000);
    // Run a second time to show that nothing is booked twice; the single document found by its
    // reason below is the proof for the gift.
    awaitTask(f.queue->flush(), 60000);
    QCOMPARE(f.queue->pendingCount(), 0);
    QVERIFY(awaitTask(pda.receiptDetail(receiptId)).data()["status"] == "completed");
    QVERIFY(awaitTask(pda.pickDetail(pickId)).data()["status"] == "completed");
    const std::vector<Json> booked = adjustsWithReason(pda, 2, "厂家赠品-离线");
    QCOMPARE(booked.size(), size_t(1));
    QVERIFY(booked.front()["status"] == "confirmed");

    // Online, the confirmation of a created document is sent at once.
    PdaApi::Rows line;
    line.push_back(Json{{"product_id", 1}, {"quantity", 1}, {"cost_price", 0}});
    const ApiResult<Json> created = awaitTask(pda.createAdjust(u"gift"_s, line, u"厂家赠品-在线"_s, 2));
    // The number may be missing from the answer, in which case 0 is taken and the next check ends
    // the test, before a confirmation path is built from it.
    const qint64 adjustId = jsonIntOrNull(jsonAt(created.data(), "id")).value_or(0);
    QVERIFY(adjustId > 0);
    const PdaSendResult confirmed =
        awaitTask(f.queue->sendOrQueue(PdaOperation::adjustConfirmation(adjustId, u"赠品入库"_s)));
    QCOMPARE(confirmed.outcome, PdaSendResult::Outcome::sent);
    const QString number = jsonText(jsonAt(confirmed.answer, "adjust_no"));
    QVERIFY(!number.isEmpty());
    // The text is put together from the label given to the operation and the number in the
    // service's answer, which is why both must be passed on: label, number in brackets, then the
    // note on the stock.
    QCOMPARE(confirmed.message, u"赠品入库已完成（"_s + number + u"），库存已更新"_s);
}

TALLYPORT_GUILESS_TEST(TestPdaOfflineQueue)
#include "test_pda_offline_queue.moc"

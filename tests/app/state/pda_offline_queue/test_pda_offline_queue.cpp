/*
 * Drives the offline queue end to end and checks both sides of each replay: what reached the HTTP
 * server and what stayed in the sqlite table. A test scripts the server's answers, adds rows
 * through enqueue() or plants them directly, awaits flush(), then compares the request log with
 * the stored rows and the queue's counters. The fixture reads the table through its own database
 * handle, so the checks see stored state, not the queue's memory. The server is declared ahead of
 * the fixture, which needs its URL and is destroyed before it. The last test replays against a
 * running development service instead of scripted answers.
 */
#include "await_task.h"
#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "scripted_http_server.h"
#include "test_engine.h"

#include "api/pda_api.h"
#include "platform/sqlite_client.h"
#include "state/pda_offline_queue.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;

namespace {
// One stored row as the queue left it.
struct StoredRow {
    QString kind;
    QString action;
    QString endpoint;
    QString payload; // empty for NULL
    QString refNo;
    // Counts failed replays, not HTTP requests. At 5 the row is given up: it stays stored but is
    // no longer sent. A permanent refusal such as 422 sets 5 at once.
    int attempts = 0;
    QString lastError;
};

// A queue over the real sqlite service and a real client of `baseUrl`.
struct QueueFixture {
    explicit QueueFixture(const QString& baseUrl, const QString& home = {})
        : engine(home)
        , api(baseUrl)
        , queue(std::make_unique<PdaOfflineQueue>(api, engine.messenger()))
        , sqlite(engine.messenger()) {
        // Transient failures are retried within one flush, so a 1 ms base delay keeps the 500 and
        // time-out cases quick.
        api.setRetryBaseDelay(1ms);
        // A stalled answer ends as a time-out after 300 ms. A test whose scripted answer takes
        // about that long has to raise this first, as flushIsSingleFlight does.
        queue->setRequestTimeout(300ms);
    }
    // The awaited calls must run here, while the engine and its messenger still exist, since
    // members are destroyed only after this body. db is null when a test never looked at the
    // table.
    ~QueueFixture() {
        if (db)
            awaitTask(db->close());
        if (queue)
            awaitTask(queue->dispose());
        testsupport::drainChannels(engine.messenger());
    }

    // A second connection share on the queue's file, to look at and plant rows.
    platform::SqliteDatabase& database() {
        // Opened on first use and then reused. loadCounters() can emit changed() when it finds
        // rows, so a test that counts signals should reach the database before it attaches its
        // spy, as the tests that plant rows or call rows() first do.
        if (!db) {
            awaitTask(queue->loadCounters()); // creates the schema
            db = awaitTask(sqlite.open(QString::fromLatin1(PdaOfflineQueue::kFileName))).value();
        }
        return *db;
    }
    // Returns rows in insertion order, which can differ from the replay order by created_at;
    // last() is therefore the row added last. A NULL payload and an empty one both come back as an
    // empty string.
    QList<StoredRow> rows() {
        const auto result = awaitTask(database().query(
            u"SELECT kind, action, endpoint, payload, ref_no, attempts, last_error FROM queue ORDER BY id"_s));
        QList<StoredRow> list;
        for (qsizetype i = 0; i < result.value().size(); ++i) {
            const auto& r = result.value();
            // The column numbers follow the SELECT list above, so a column added there in the
            // middle shifts the ones after it.
            list.append({r.value(i, 0).toString(), r.value(i, 1).toString(), r.value(i, 2).toString(),
                         r.value(i, 3).toString(), r.value(i, 4).toString(), r.value(i, 5).toInt(),
                         r.value(i, 6).toString()});
        }
        return list;
    }
    // Writes a row past enqueue(), which lets a test choose created_at and store content that
    // enqueue() would not produce. A default QVariant() is stored as NULL. The action is the
    // constant 'test', yet planted pick rows still replay as picks, so the kind is what selects
    // the replay.
    void plant(const QString& kind, const QVariant& endpoint, const QVariant& method, const QVariant& payload,
               const QVariant& refNo, qint64 createdAt) {
        QVariantList arguments;
        arguments << kind << endpoint << method << payload << refNo << createdAt;
        // A failed QVERIFY returns from plant() only. The test is marked as failed, but its body
        // carries on with the row absent.
        QVERIFY(awaitTask(
                    database().execute(u"INSERT INTO queue (kind, action, endpoint, method, payload, ref_no, "
                                       "created_at) VALUES (?, 'test', ?, ?, ?, ?, ?)"_s,
                                       arguments))
                    .ok());
    }
    // For id 7 this stores the endpoint /pda/receipts/7/complete and the reference RECEIPT-7, with
    // no payload. The server sees /api in front of the path because that prefix belongs to the
    // base URL.
    qint64 enqueueReceipt(int id) {
        return awaitTask(queue->enqueue(u"complete"_s, u"/pda/receipts/%1/complete"_s.arg(id), u"receipt"_s,
                                        u"RECEIPT-%1"_s.arg(id)));
    }

    // Declaration order matters: the queue is built from api and the engine's messenger, so both
    // must come before it and outlive it. Members are destroyed in reverse, so db goes first and
    // the engine last.
    testsupport::TestEngine engine;
    ErpApiClient api;
    std::unique_ptr<PdaOfflineQueue> queue;
    platform::SqliteClient sqlite;
    std::unique_ptr<platform::SqliteDatabase> db;
};

// Lists requests in order, whatever their method, with each retry as an entry of its own. It uses
// the decoded path; the encoded form is in request.target.
QByteArrayList postedPaths(const testsupport::ScriptedHttpServer& server) {
    QByteArrayList paths;
    for (const auto& request : server.requests())
        paths.append(request.method + ' ' + request.path);
    return paths;
}

// Parsing the same text gives the same dump() on each call, so a test can compare the body sent
// with a fresh adjustBody() byte for byte.
Json adjustBody() {
    return Json::parse(R"({"warehouse_id":2,"adjust_type":"damage","reason":"破损",)"
                       R"("items":[{"product_id":5,"quantity":2,"cost_price":3.5}]})");
}

// Stored as the last error in two cases: the creation was answered without an id, or an earlier
// creation timed out and the next flush gives the row up.
const QString kNoAdjustNumber = u"报损单已建但未取到单号，请到单据中心确认"_s;
} // namespace

class TestPdaOfflineQueue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls the slot with the _data suffix first, then runs its partner once for each row
    // of the table.
    void replayOutcomeByStatus_data();
    void replayOutcomeByStatus();
    void rowsReplayOldestFirstAndFailuresDoNotStopTheRest();
    void givenUpAfterFiveFailures();
    void anUnreachableServiceOrASignedOutClerkCostsNoAttempt_data();
    void anUnreachableServiceOrASignedOutClerkCostsNoAttempt();
    void pickRowWritesBackThenCompletes();
    void adjustCreateRow_data();
    void adjustCreateRow();
    void flushIsSingleFlight();
    void countersAfterRestartAndDurableWrites();
    void malformedRowsAreHandledWithoutRequests();
    void replaysAgainstTheDevelopmentService();
};

// Three outcomes are covered. A row that is done is deleted, and its attempts and lastError
// columns are then not compared. A permanent refusal keeps the row with 5 attempts and counts as
// failed. A transient failure keeps it with 1 attempt.
void TestPdaOfflineQueue::replayOutcomeByStatus_data() {
    QTest::addColumn<int>("status"); // 0: the service never answers
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QString>("lastError");
    QTest::addColumn<int>("failedCount");
    QTest::newRow("success") << 200 << QByteArray(R"({"data":{"status":"completed"}})") << false << 0
                             << QString() << 0;
    // A conflict means the service has already applied the completion, so the row is deleted just
    // as after a 200.
    QTest::newRow("409 already applied")
        << 409 << QByteArray(R"({"message":"该验收单已入库，请勿重复提交"})") << false << 0 << QString() << 0;
    QTest::newRow("403 given up") << 403 << QByteArray(R"({"message":"无权访问该门店的数据"})") << true << 5
                                  << u"无权访问该门店的数据"_s << 1;
    // The stored error is not always the service's message: for 404 a fixed text replaces the one
    // in the answer, while 403 and 422 keep theirs.
    QTest::newRow("404 given up") << 404 << QByteArray(R"({"message":"验收单不存在"})") << true << 5
                                  << u"数据不存在或已被删除"_s << 1;
    QTest::newRow("422 given up")
        << 422
        << QByteArray(
               R"({"message":"实收数量全部为 0，不能入库","errors":{"items":["实收数量全部为 0，不能入库"]}})")
        << true << 5 << u"实收数量全部为 0，不能入库"_s << 1;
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
    // The row has no payload, and the request still carries an empty JSON object as its body.
    QCOMPARE(server.requests().first().body, QByteArray("{}"));
    const QList<StoredRow> rows = f.rows();
    QCOMPARE(rows.size(), kept ? 1 : 0);
    QCOMPARE(f.queue->pendingCount(), kept ? 1 : 0);
    QCOMPARE(f.queue->failedCount(), failedCount);
    if (kept) {
        // With status 500 the server sees three requests but the row gains one attempt, because
        // one flush with all its retries counts once.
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
    // Attached after planting, because the first plant() opens the database through
    // loadCounters(), whose own signal would spoil the count of 2.
    QSignalSpy changed(f.queue.get(), &PdaOfflineQueue::changed);
    QList<bool> flushingSeen;
    connect(f.queue.get(), &PdaOfflineQueue::changed, f.queue.get(),
            [&] { flushingSeen.append(f.queue->flushing()); });

    awaitTask(f.queue->flush());
    // Receipt 2 fails on each of its three tries, and receipt 3 is still sent afterwards. That
    // gives five requests: one for receipt 1, three for receipt 2, one for receipt 3.
    QCOMPARE(postedPaths(server),
             QByteArrayList({"POST /api/pda/receipts/1/complete", "POST /api/pda/receipts/2/complete",
                             "POST /api/pda/receipts/2/complete", "POST /api/pda/receipts/2/complete",
                             "POST /api/pda/receipts/3/complete"}));
    const QList<StoredRow> rows = f.rows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().refNo, u"RECEIPT-2"_s);
    QCOMPARE(rows.first().attempts, 1);
    // Listeners hear the start and the end of the replay.
    QCOMPARE(flushingSeen, QList<bool>({true, false}));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(f.queue->pendingCount(), 1);
}

// Each flush adds one attempt, so failedCount stays 0 through the fourth and becomes 1 on the
// fifth. A sixth flush finds nothing to replay: it sends no request and emits no signal.
void TestPdaOfflineQueue::givenUpAfterFiveFailures() {
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/pda/receipts/7/complete", ScriptedAnswer::json(502, "{}"));
    QueueFixture f(server.url(u"/api"_s));
    f.enqueueReceipt(7);
    for (int flush = 1; flush <= 5; ++flush) {
        awaitTask(f.queue->flush());
        QCOMPARE(f.rows().first().attempts, flush);
        QCOMPARE(f.queue->failedCount(), flush == 5 ? 1 : 0);
    }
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

// A refused connection and a 401 say nothing about the row itself, so attempts stays at 0. Seven
// flushes are used because that is more than the limit of five: if each cost an attempt, the first
// row would be given up. Unlike a 500, a 401 also ends the replay at the first row.
void TestPdaOfflineQueue::anUnreachableServiceOrASignedOutClerkCostsNoAttempt() {
    QFETCH(bool, serviceUp);
    testsupport::ScriptedHttpServer server;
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

// A pick row makes two requests: its payload goes to /pick, then an empty object goes to
// /complete. The order matters, since the completion must not go out when the quantities were not
// accepted.
void TestPdaOfflineQueue::pickRowWritesBackThenCompletes() {
    testsupport::ScriptedHttpServer server;
    server.setHandler([](const testsupport::RecordedRequest&) { return ScriptedAnswer::json(200, "{}"); });
    QueueFixture f(server.url(u"/api"_s));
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
    // PICK-15 is done and deleted. PICK-16 has an empty item list, so it fails before a request is
    // made and costs one attempt, which leaves it open to later replays.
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
    QCOMPARE(server.requestCount("POST", "/api/pda/picks/17/complete"), 0);
    // PICK-16 is still stored ahead of this row, hence last(). The 422 on the write-back gives
    // PICK-17 up at once.
    QCOMPARE(f.rows().last().attempts, 5);
}

// The cases turn on whether a document may already exist. Once an id is known the row becomes a
// plain confirmation of it; without one, the row may be sent again only if the service answered
// that creation failed. confirmStatus has no effect in the cases where creation yields no id.
void TestPdaOfflineQueue::adjustCreateRow_data() {
    QTest::addColumn<int>("createStatus");
    QTest::addColumn<QByteArray>("created");
    QTest::addColumn<int>("confirmStatus");
    // What the row is after the first replay ("" when deleted).
    QTest::addColumn<QString>("kindAfter");
    QTest::addColumn<QString>("endpointAfter");
    QTest::addColumn<int>("attemptsAfter");
    QTest::addColumn<QString>("errorAfter");
    QTest::newRow("created and confirmed") << 201 << QByteArray(R"({"data":{"id":31,"status":"draft"}})")
                                           << 200 << QString() << QString() << 0 << QString();
    // The id is accepted outside "data" and as a string, so "31" leads to the same confirm path as
    // the number 31.
    QTest::newRow("id at the top of the answer")
        << 201 << QByteArray(R"({"id":"31"})") << 200 << QString() << QString() << 0 << QString();
    QTest::newRow("created, confirmation failed")
        << 201 << QByteArray(R"({"data":{"id":31}})") << 500 << u"adjust"_s << u"/pda/adjusts/31/confirm"_s
        << 1 << u"服务暂时不可用，请稍后重试"_s;
    QTest::newRow("created, confirmation timed out")
        << 201 << QByteArray(R"({"data":{"id":31}})") << 0 << u"adjust"_s << u"/pda/adjusts/31/confirm"_s << 1
        << u"请求超时，请稍后重试"_s;
    // A document exists but cannot be addressed, and another creation would duplicate it, so the
    // row is given up immediately.
    QTest::newRow("created without an id") << 201 << QByteArray(R"({"data":{"status":"draft"}})") << 200
                                           << u"adjust_create"_s << u"/pda/adjusts"_s << 5 << kNoAdjustNumber;
    QTest::newRow("creation refused") << 422 << QByteArray(R"({"message":"请填写报损原因"})") << 200
                                      << u"adjust_create"_s << u"/pda/adjusts"_s << 5 << u"请填写报损原因"_s;
    // An answered 503 counts as not created, so the row keeps its kind and the next replay may
    // create the document.
    QTest::newRow("creation failed") << 503 << QByteArray("{}") << 200 << u"adjust_create"_s
                                     << u"/pda/adjusts"_s << 1 << u"服务暂时不可用，请稍后重试"_s;
    // The service may have made the document: never sent again, given up next time.
    QTest::newRow("creation timed out") << 0 << QByteArray() << 200 << u"adjust_create"_s << u"/pda/adjusts"_s
                                        << 1 << u"请求超时，请稍后重试"_s;
}

// Regression: a document the service already created must never be created a
// second time by a later replay.
void TestPdaOfflineQueue::adjustCreateRow() {
    QFETCH(int, createStatus);
    QFETCH(QByteArray, created);
    QFETCH(int, confirmStatus);
    QFETCH(QString, kindAfter);
    QFETCH(QString, endpointAfter);
    QFETCH(int, attemptsAfter);
    QFETCH(QString, errorAfter);
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/pda/adjusts",
                  createStatus == 0 ? ScriptedAnswer::stall() : ScriptedAnswer::json(createStatus, created));
    server.script("POST", "/api/pda/adjusts/31/confirm",
                  confirmStatus == 0
                      ? ScriptedAnswer::stall()
                      : ScriptedAnswer::json(confirmStatus, R"({"data":{"adjust_no":"BS1"}})"));
    QueueFixture f(server.url(u"/api"_s));
    awaitTask(f.queue->enqueue(u"create_and_confirm"_s, u"/pda/adjusts"_s, u"adjust_create"_s,
                               u"ADJUST-NEW-破损"_s, adjustBody()));

    awaitTask(f.queue->flush());
    // Kept as a baseline: comparing it with the count after the second flush shows whether another
    // creation was sent.
    const int creations = server.requestCount("POST", "/api/pda/adjusts");
    QCOMPARE(server.requests("POST", "/api/pda/adjusts").first().body,
             QByteArray(adjustBody().dump().c_str()));
    QList<StoredRow> rows = f.rows();
    QCOMPARE(rows.size(), kindAfter.isEmpty() ? 0 : 1);
    if (kindAfter.isEmpty())
        return;
    QCOMPARE(rows.first().kind, kindAfter);
    QCOMPARE(rows.first().endpoint, endpointAfter);
    QCOMPARE(rows.first().attempts, attemptsAfter);
    QCOMPARE(rows.first().lastError, errorAfter);
    // The rewritten row drops the creation body and carries the new document's id in both endpoint
    // and reference, so a later replay has nothing left to create with.
    if (kindAfter == u"adjust"_s) {
        QCOMPARE(rows.first().action, u"confirm"_s);
        QCOMPARE(rows.first().refNo, u"ADJUST-31"_s);
        QVERIFY(rows.first().payload.isEmpty());
    }

    // The next replay, with the service answering well now.
    server.script("POST", "/api/pda/adjusts", ScriptedAnswer::json(201, R"({"data":{"id":32}})"));
    // A second creation would answer with id 32 instead of 31, so a request to confirm 32 reveals
    // that another document was made.
    server.script("POST", "/api/pda/adjusts/31/confirm", ScriptedAnswer::json(200, "{}"));
    server.script("POST", "/api/pda/adjusts/32/confirm", ScriptedAnswer::json(200, "{}"));
    awaitTask(f.queue->flush());
    // One creation request after two flushes: the second flush moves the row from 1 attempt to 5
    // without contacting the service.
    if (createStatus == 0) {
        QCOMPARE(server.requestCount("POST", "/api/pda/adjusts"), 1);
        QCOMPARE(f.rows().first().attempts, 5);
        QCOMPARE(f.rows().first().lastError, kNoAdjustNumber);
        QCOMPARE(f.queue->failedCount(), 1);
    } else if (attemptsAfter >= 5) {
        QCOMPARE(server.requestCount("POST", "/api/pda/adjusts"), creations);
        QCOMPARE(f.rows().size(), 1);
    } else if (kindAfter == u"adjust"_s) {
        // Only the confirmation of the document that exists.
        QCOMPARE(server.requestCount("POST", "/api/pda/adjusts"), creations);
        QCOMPARE(server.requestCount("POST", "/api/pda/adjusts/32/confirm"), 0);
        QCOMPARE(f.rows().size(), 0);
    } else {
        // Only the 503 case arrives here. The second flush creates document 32, confirms it and
        // deletes the row.
        QCOMPARE(server.requestCount("POST", "/api/pda/adjusts/32/confirm"), 1);
        QCOMPARE(f.rows().size(), 0);
    }
}

// Checks that flush() calls made during a replay return at once, without sending rows again or
// waiting for the running one.
void TestPdaOfflineQueue::flushIsSingleFlight() {
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/pda/receipts/7/complete", ScriptedAnswer::json(200, "{}").after(300ms));
    QueueFixture f(server.url(u"/api"_s));
    // The answer is delayed by 300 ms, the same as the fixture's time-out, so the limit is raised
    // to keep the first request from timing out and being retried.
    f.queue->setRequestTimeout(20s);
    f.enqueueReceipt(7);

    bool firstDone = false;
    // The queue and flag are passed as parameters because the lambda object is gone once this
    // statement ends, while the coroutine is still suspended. Captures would dangle; parameters
    // live in the coroutine frame.
    auto first = [](PdaOfflineQueue& queue, bool& done) -> QCoro::Task<void> {
        co_await queue.flush();
        done = true;
    }(*f.queue, firstDone);
    // Waiting for the request to arrive makes sure the first replay is under way before flush() is
    // called again.
    QVERIFY(server.waitForRequests(1));
    QVERIFY(f.queue->flushing());
    // Started again while the first replay runs (network back, app resumed, sync button).
    awaitTask(f.queue->flush());
    awaitTask(f.queue->flush());
    QVERIFY(!firstDone);
    // An operation added meanwhile waits for the next flush.
    server.script("POST", "/api/pda/receipts/8/complete", ScriptedAnswer::json(200, "{}"));
    f.enqueueReceipt(8);
    QTRY_VERIFY(firstDone);
    QCOMPARE(server.requestCount("POST", "/api/pda/receipts/7/complete"), 1);
    QCOMPARE(server.requestCount("POST", "/api/pda/receipts/8/complete"), 0);
    QCOMPARE(f.queue->pendingCount(), 1);
    awaitTask(f.queue->flush());
    QCOMPARE(server.requestCount("POST", "/api/pda/receipts/8/complete"), 1);
    QCOMPARE(f.queue->pendingCount(), 0);
}

void TestPdaOfflineQueue::countersAfterRestartAndDurableWrites() {
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/pda/receipts/7/complete",
                  ScriptedAnswer::json(422, R"({"message":"不能入库"})"));
    // Both fixtures use this directory, and the inner scope ends the first one, with its
    // connections closed, before the second opens the same file.
    QTemporaryDir home;
    {
        QueueFixture f(server.url(u"/api"_s), home.path());
        f.enqueueReceipt(7);
        f.enqueueReceipt(8);
        server.script("POST", "/api/pda/receipts/8/complete", ScriptedAnswer::stall());
        awaitTask(f.queue->flush());
        // Receipt 7 is refused with 422 and given up; receipt 8 times out and stays open.
        // pendingCount includes given-up rows, so the counters read 2 and 1.
        QCOMPARE(f.queue->pendingCount(), 2);
        QCOMPARE(f.queue->failedCount(), 1);
        // Every commit waits for the disk (2 is FULL).
        const auto mode = awaitTask(f.database().query(u"PRAGMA synchronous"_s));
        QCOMPARE(mode.value().value(0, 0).toInt(), 2);
    }
    QueueFixture restarted(server.url(u"/api"_s), home.path());
    QSignalSpy changed(restarted.queue.get(), &PdaOfflineQueue::changed);
    // A new queue reports zero until loadCounters() or a flush has read the file.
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

// Unusable rows end in two ways. Receipt and creation rows that cannot be sent are deleted, while
// pick rows without usable lines or a usable id are kept with one attempt, for the clerk to check.
void TestPdaOfflineQueue::malformedRowsAreHandledWithoutRequests() {
    testsupport::ScriptedHttpServer server;
    server.setHandler([](const testsupport::RecordedRequest&) { return ScriptedAnswer::json(200, "{}"); });
    QueueFixture f(server.url(u"/api"_s));
    f.plant(u"receipt"_s, u"/pda/receipts/1/complete"_s, u"POST"_s, u"not json {"_s, u"RECEIPT-1"_s, 1);
    f.plant(u"receipt"_s, u"/pda/receipts/2/complete"_s, u"POST"_s, u"[1,2]"_s, u"RECEIPT-2"_s, 2);
    f.plant(u"receipt"_s, u""_s, u"POST"_s, QVariant(), u"RECEIPT-3"_s, 3);
    f.plant(u"pick_complete"_s, u"/pda/picks/complete"_s, u"POST"_s, uR"({"items":[{"id":1}]})"_s, QVariant(),
            4);
    f.plant(u"pick_complete"_s, u"/pda/picks/9/complete"_s, u"POST"_s, QVariant(), u"PICK-9"_s, 5);
    f.plant(u"adjust_create"_s, u"/pda/adjusts"_s, u"POST"_s, u"{\"items\":"_s, u"ADJUST-NEW-x"_s, 6);
    // A hostile reference cannot lead the pick replay to another path.
    f.plant(u"pick_complete"_s, u"/pda/picks/x/complete"_s, u"POST"_s, uR"({"items":[{"id":1}]})"_s,
            u"PICK-../../receipts/1"_s, 7);
    f.plant(u"pick_complete"_s, u"/pda/picks/x/complete"_s, u"POST"_s, uR"({"items":[{"id":1}]})"_s,
            u"PICK-.."_s, 8);
    // A method stored in lower case is still honoured.
    f.plant(u"receipt"_s, u"/pda/receipts/4/items"_s, u"put"_s, uR"({"items":[]})"_s, u"RECEIPT-4"_s, 9);

    awaitTask(f.queue->flush());
    // The pick id is taken from the reference, not the endpoint: the row stored with
    // /pda/picks/x/complete is sent under its reference text.
    QCOMPARE(postedPaths(server), QByteArrayList({"POST /api/pda/picks/../../receipts/1/pick",
                                                  "POST /api/pda/picks/../../receipts/1/complete",
                                                  "PUT /api/pda/receipts/4/items"}));
    // Slashes in the reference are percent-encoded, so the whole text stays one path segment on
    // the wire. The list above shows the decoded form.
    QCOMPARE(server.requests().first().target, QByteArray("/api/pda/picks/..%2F..%2Freceipts%2F1/pick"));
    const QList<StoredRow> rows = f.rows();
    // Of the nine planted rows, four are deleted unsent (times 1, 2, 3 and 6) and two are sent and
    // deleted (7 and 9). The pick rows 4, 5 and 8 remain.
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
    // Signs in through the same client the queue sends with, so the replayed requests are made as
    // the signed-in clerk.
    QVERIFY(testsupport::signInToDevServer(f.api));
    PdaApi pda(f.api);

    // A receipt being checked, a pending pick order and a new damage-out, all
    // done while the network was down.
    const auto receipts = awaitTask(pda.receipts(1));
    qint64 receiptId = 0;
    for (const Json& r : receipts.data())
        if (r["status"] == "receiving")
            receiptId = r["id"].get<qint64>();
    // The loop keeps the last receipt in the "receiving" state. Zero means the service offered
    // none, and the rest of the test could not run.
    QVERIFY(receiptId > 0);
    const auto picks = awaitTask(pda.pickList(u"pending"_s, 1));
    QVERIFY(!picks.data().empty());
    const qint64 pickId = picks.data().front()["id"].get<qint64>();
    const Json pick = awaitTask(pda.pickDetail(pickId)).data();
    Json picked = Json::array();
    for (const Json& line : pick["items"])
        picked.push_back(Json{{"id", line["id"]}, {"picked_qty", line["required_qty"]}});
    // The sample body's product and warehouse ids are replaced, with the product taken from the
    // pick order so that it is one the service knows.
    Json adjust = adjustBody();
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
    const auto adjusts = awaitTask(pda.adjustList(1));
    // Reads the first entry, so this holds only while the service lists the new document first.
    // The reason check ties that entry to the body queued above.
    QVERIFY(adjusts.data().front()["status"] == "confirmed");
    QVERIFY(adjusts.data().front()["reason"] == "破损");

    // The same completion replayed again (a terminal that queued it twice): the
    // service answers 409 and the row is done, not given up.
    awaitTask(f.queue->enqueue(u"complete"_s, PdaApi::receiptCompletePath(receiptId), u"receipt"_s,
                               u"RECEIPT-%1"_s.arg(receiptId)));
    awaitTask(f.queue->flush());
    QCOMPARE(f.queue->pendingCount(), 0);
    QCOMPARE(f.queue->failedCount(), 0);
}

// Runs on a QCoreApplication, which gives the awaited tasks an event loop without needing a
// display. The .moc include that follows is required because the Q_OBJECT class is declared in a
// .cpp file.
QTEST_GUILESS_MAIN(TestPdaOfflineQueue)
#include "test_pda_offline_queue.moc"

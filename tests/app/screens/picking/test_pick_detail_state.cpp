/*
 * Checks the state behind the pick detail page without its widgets: how scans and hand edits
 * change the picked figures, what saving and completing send, and what is said or kept when they
 * fail. The fixture's host gives the scripted answers to quantity and confirm questions and
 * records toasts, and its feedback records the sounds played. A test loads the pick first, then
 * runs one task after another with awaitTask, which makes the figures after each step certain.
 * Scripted answers cover the exact cases; two tests run against a development service process
 * instead.
 */
#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "api/pda_api.h"
#include "platform/sqlite_client.h"
#include "screens/picking/pick_detail_screen_state.h"
#include "state/pda_offline_queue.h"
#include "util/json_num.h"

#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
// The server's paths carry the /api of the base address; endpoints stored in the offline queue
// leave it out.
constexpr auto kPickPath = "/api/pda/picks/5";
constexpr auto kScanPath = "/api/pda/picks/5/scan";
constexpr auto kSavePath = "/api/pda/picks/5/pick";
constexpr auto kCompletePath = "/api/pda/picks/5/complete";

// Pick 5: a line of 10 with 4 picked, and one nothing picked yet.
QByteArray pickJson(const char* status) {
    return QByteArray(R"({"data":{"id":5,"pick_no":"JH-5","status":")") + status + R"(","items":[
        {"id":11,"product_id":1,"product":{"name":"可乐","unit":"瓶","spec":"500ml"},"required_qty":10,
         "picked_qty":4,"batch_no":"B1","expiry_date":"2026-01-31 00:00:00"},
        {"id":12,"product_id":2,"product":{"name":"薯片","unit":"袋"},"required_qty":3}]}})";
}

// A box of 0 stands for a plain product code, and an itemId of 0 for an answer that names no line.
// Whole doubles are written without a fraction, so 4.0 becomes 4 in the text.
QByteArray scanJson(double picked, double remain, double box, qint64 itemId = 11) {
    return QString::fromUtf8(R"({"data":{"item_id":%1,"product_name":"可乐","required_qty":10,)"
                             R"("picked_qty":%2,"remain_qty":%3,"box_inner":%4}})")
        .arg(itemId)
        .arg(picked)
        .arg(remain)
        .arg(box)
        .toUtf8();
}

struct DetailFixture : ScreenScopeFixture {
    explicit DetailFixture(const QString& baseUrl, qint64 pickId = 5)
        : ScreenScopeFixture(baseUrl)
        , state(std::make_unique<PickDetailScreenState>(scope, host, pickId)) {}
    // The state was built on the base's scope and host, so it goes before they do.
    ~DetailFixture() { state.reset(); }

    void load() { awaitTask(state->load()); }
    struct QueueRow {
        QString kind, action, endpoint, refNo;
        Json payload;
    };
    // Reads the queue's database file through a client of its own, so a test sees what was really
    // stored and not just the queue's count. Ordering by id gives the entries in the order of
    // their ids.
    QList<QueueRow> queueRows() {
        platform::SqliteClient sqlite(engine.messenger());
        auto db = awaitTask(sqlite.open(QString::fromLatin1(PdaOfflineQueue::kFileName))).value();
        const auto rows = awaitTask(
            db->query(u"SELECT kind, action, endpoint, ref_no, payload FROM queue ORDER BY id"_s, {}));
        QList<QueueRow> out;
        for (const QVariantList& row : rows.value().rows())
            out.append({row.at(0).toString(), row.at(1).toString(), row.at(2).toString(),
                        row.at(3).toString(), Json::parse(row.at(4).toString().toStdString())});
        return out;
    }

    std::unique_ptr<PickDetailScreenState> state;
};

// Declared before the DetailFixture in each test, so the server is up when the fixture needs its
// address and is still there when the fixture is torn down.
struct ScriptedPick {
    explicit ScriptedPick(const char* status = "picking") {
        server.script("GET", kPickPath, ScriptedAnswer::json(200, pickJson(status)));
    }
    ScriptedHttpServer server;
};

// Parsing and dumping again takes the spacing out of the comparison, while 12.0 and 12 stay
// different texts.
QString bodyOf(const testsupport::RecordedRequest& request) {
    return QString::fromStdString(Json::parse(request.body.toStdString()).dump());
}

// The first pick order of the development service in `status`.
Json devPick(ErpApiClient& api, const char* status) {
    PdaApi pda(api);
    const ApiResult<PdaApi::Rows> picks = awaitTask(pda.pickList(QString::fromLatin1(status), std::nullopt));
    // An empty object has no usable id, so the callers' check for id > 0 stops the test when the
    // service has no such order.
    if (picks.isFailure() || picks.data().empty())
        return Json::object();
    // The list is used just for the id; the lines with their products come from this second
    // request.
    return awaitTask(pda.pickDetail(jsonId(jsonAt(picks.data().front(), "id")))).data();
}
} // namespace

class TestPickDetailState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aScanCountsOnTheLineAsShown_data();
    void aScanCountsOnTheLineAsShown();
    void cartonsScannedInARowAddUp();
    void aRefusedCodeAlertsAndChangesNothing_data();
    void aRefusedCodeAlertsAndChangesNothing();
    void codesAreMatchedByTheService();
    void aBurstOfScansIsTakenInOrderWithoutLoss();
    void handEditsAndSaveSendEveryLine();
    void completesOnline();
    void completesOfflineWithEveryLineQuantity();
    void aRefusedCompletionIsSaidAndNotKept();
    void aFinishedOrderIsReadOnly();
};

// From the hand-set 7 there are 3 left. A product code takes all 3 and gives 10; a carton of 2
// gives 9; a carton of 4 would give 11 and is held at 10.
void TestPickDetailState::aScanCountsOnTheLineAsShown_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<double>("picked");
    QTest::addColumn<QString>("message");
    // Required 10, the service has 4 picked; the screen has 7 after a hand
    // edit, and the scan counts from there.
    QTest::newRow("product code fills the line")
        << scanJson(4, 6, 0) << 10.0 << u"可乐：应拣 10，已拣 10，还剩 0"_s;
    QTest::newRow("carton of 2 adds 2")
        << scanJson(4, 6, 2) << 9.0 << u"可乐：应拣 10，已拣 9，还剩 1（箱码：1箱=2）"_s;
    QTest::newRow("carton of 4, more than the 3 left, fills the line")
        << scanJson(4, 6, 4) << 10.0 << u"可乐：应拣 10，已拣 10，还剩 0（箱码：1箱=4）"_s;
    // Without a line to count on, the 7 stays, and the message shows the service's own figures, 4
    // picked and 6 left.
    QTest::newRow("no line") << scanJson(4, 6, 0, 0) << 7.0 << u"可乐：应拣 10，已拣 4，还剩 6"_s;
}

// The service's scan books nothing: cartons scanned in a row each count, on
// top of what the screen already has, up to the required quantity.
void TestPickDetailState::cartonsScannedInARowAddUp() {
    ScriptedPick s;
    // The answer stays at 4 picked and 6 left for each scan, so the 8 and the 10 below can come
    // just from the screen's own count.
    s.server.script("POST", kScanPath, ScriptedAnswer::json(200, scanJson(4, 6, 4)));
    DetailFixture f(s.server.url(u"/api"_s));
    f.load();
    QCOMPARE(f.state->pickedOf(11), 4.0);
    awaitTask(f.state->onScan(u"C4"_s));
    QCOMPARE(f.state->pickedOf(11), 8.0);
    awaitTask(f.state->onScan(u"C4"_s));
    // 8 + 4 would be 12; the count stops at the required 10.
    QCOMPARE(f.state->pickedOf(11), 10.0);
    QCOMPARE(f.state->scanMessage().value_or(QString()), u"可乐：应拣 10，已拣 10，还剩 0（箱码：1箱=4）"_s);
    // Nothing is left: a further carton changes nothing, and is still said.
    awaitTask(f.state->onScan(u"C4"_s));
    QCOMPARE(f.state->pickedOf(11), 10.0);
    QCOMPARE(f.feedback.played, (QStringList{u"success"_s, u"success"_s, u"success"_s}));
}

void TestPickDetailState::aScanCountsOnTheLineAsShown() {
    QFETCH(QByteArray, answer);
    QFETCH(double, picked);
    QFETCH(QString, message);
    ScriptedPick s;
    s.server.script("POST", kScanPath, ScriptedAnswer::json(200, answer));
    DetailFixture f(s.server.url(u"/api"_s));
    f.load();
    QCOMPARE(f.state->pickedOf(11), 4.0);
    // A hand change the scan does not count from.
    f.host.quantityAnswers = {7.0};
    // The scan adds to this 7 and not to the service's 4: a carton of 2 ends at 9, not at 6.
    awaitTask(f.state->editPicked(11));

    // The spaces around the code must be gone from the body that is sent.
    awaitTask(f.state->onScan(u"  6901000000011 "_s));
    QCOMPARE(bodyOf(s.server.requests("POST", kScanPath).first()), uR"({"barcode":"6901000000011"})"_s);
    QVERIFY(f.state->scanOk());
    QCOMPARE(f.state->scanMessage().value_or(QString()), message);
    QCOMPARE(f.state->pickedOf(11), picked);
    QCOMPARE(f.state->pickedOf(12), 0.0);
    QCOMPARE(f.feedback.played, QStringList{u"success"_s});
    // Scanning saves nothing.
    QCOMPARE(s.server.requestCount("POST", kSavePath), 0);
}

void TestPickDetailState::aRefusedCodeAlertsAndChangesNothing_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("the service's message")
        << QByteArray(R"({"message":"未识别的条码：123","errors":{"barcode":["未识别的条码：123"]}})")
        << u"未识别的条码：123"_s;
    // With nothing readable in the refusal, the screen falls back on a sentence of its own.
    QTest::newRow("no message") << QByteArray("{}") << u"该商品不在本拣货单中"_s;
}

void TestPickDetailState::aRefusedCodeAlertsAndChangesNothing() {
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    ScriptedPick s;
    s.server.script("POST", kScanPath, ScriptedAnswer::json(422, body));
    DetailFixture f(s.server.url(u"/api"_s));
    f.load();

    awaitTask(f.state->onScan(u"123"_s));
    QVERIFY(!f.state->scanOk());
    QCOMPARE(f.state->scanMessage().value_or(QString()), message);
    QCOMPARE(f.feedback.played, QStringList{u"error"_s});
    QCOMPARE(f.state->pickedOf(11), 4.0);

    // Blank codes are not sent.
    awaitTask(f.state->onScan(u"   "_s));
    // Still the one request of the refused code above.
    QCOMPARE(s.server.requestCount("POST", kScanPath), 1);
}

// The real service tells product, carton and unknown codes apart.
void TestPickDetailState::codesAreMatchedByTheService() {
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    // This fixture just looks for a fitting order. The pick's id is fixed when the state is built,
    // so the order found needs a second fixture, with its own sign-in.
    DetailFixture probe(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(probe.api));
    const Json pick = devPick(probe.api, "pending");
    const qint64 id = jsonId(jsonAt(pick, "id"));
    QVERIFY(id > 0);
    // A line with a carton code, and the codes of its product.
    Json line;
    // Not every product need have a carton code, and the test scans both kinds, so the first line
    // that has one is taken.
    for (const Json& item : jsonAt(pick, "items"))
        if (!jsonText(jsonAt(jsonAt(item, "product"), "box_barcode")).isEmpty()) {
            line = item;
            break;
        }
    QVERIFY(line.is_object());
    const qint64 lineId = jsonId(jsonAt(line, "id"));
    const double required = jsonDouble(jsonAt(line, "required_qty"));
    const double box = jsonDouble(jsonAt(jsonAt(line, "product"), "box_inner"));
    QVERIFY(box > 0);

    DetailFixture f(devserver.baseUrl(), id);
    QVERIFY(testsupport::signInToDevServer(f.api));
    f.load();
    QCOMPARE(f.state->pickedOf(lineId), 0.0);

    awaitTask(f.state->onScan(jsonText(jsonAt(jsonAt(line, "product"), "box_barcode"))));
    QVERIFY(f.state->scanOk());
    // Counting starts at 0, so one carton gives its own size, or the required quantity where the
    // carton is larger.
    QCOMPARE(f.state->pickedOf(lineId), box <= required ? box : required);

    awaitTask(f.state->onScan(jsonText(jsonAt(jsonAt(line, "product"), "barcode"))));
    QVERIFY(f.state->scanOk());
    // A product code fills whatever the carton left open; on a line that is already full it is
    // still a success.
    QCOMPARE(f.state->pickedOf(lineId), required);

    awaitTask(f.state->onScan(u"6900000000000"_s));
    QVERIFY(!f.state->scanOk());
    QVERIFY(!f.state->scanMessage().value_or(QString()).isEmpty());
    QCOMPARE(f.feedback.played, (QStringList{u"success"_s, u"success"_s, u"error"_s}));
    QCOMPARE(f.state->pickedOf(lineId), required);
}

// A wedge scanner types codes faster than the service answers: each is asked
// about in its turn, and each answer is counted on its own figures.
void TestPickDetailState::aBurstOfScansIsTakenInOrderWithoutLoss() {
    ScriptedPick s;
    // Code "C<n>" is a carton of n; earlier codes are answered more slowly,
    // so answers taken as they come would end on an early one.
    s.server.setHandler([](const testsupport::RecordedRequest& request) {
        // The number after the C sets both the size and the delay: C1 waits 60 ms, C20 just 3 ms.
        // The remainder by 11 makes C11 a box of 0, a plain product code, and C20 a carton of 9.
        const int n =
            QString::fromStdString(Json::parse(request.body.toStdString())["barcode"].get<std::string>())
                .mid(1)
                .toInt();
        return ScriptedAnswer::json(200, scanJson(0, 10, n % 11))
            .after(std::chrono::milliseconds(3 * (21 - n)));
    });
    DetailFixture f(s.server.url(u"/api"_s));
    f.load();

    QList<QString> codes;
    for (int n = 1; n <= 20; ++n)
        codes << u"C%1"_s.arg(n);
    // This task is kept because it does the work: it asks about its own code and then about the
    // codes queued behind it.
    QCoro::Task<void> first = f.state->onScan(codes.first());
    for (const QString& code : codes.mid(1))
        QCoro::Task<void> queued = f.state->onScan(code); // returns at once
    // No event loop has run since the first call, so no answer can have come in: one code is being
    // asked about and 19 wait.
    QCOMPARE(f.state->queuedScans(), 19);
    // Waiting for the first task is enough for the whole burst, as the empty queue right after it
    // shows.
    awaitTask(std::move(first));

    QVERIFY(!f.state->scanning());
    QCOMPARE(f.state->queuedScans(), 0);
    QList<QString> sent;
    for (const auto& request : s.server.requests("POST", kScanPath))
        sent << QString::fromStdString(Json::parse(request.body.toStdString())["barcode"].get<std::string>());
    // The server saw the codes in the order they were typed, none lost and none sent twice.
    QCOMPARE(sent, codes);
    QCOMPARE(f.feedback.played.size(), 20);
    // Every carton counted, up to the required 10; the last said is C20, a carton of 9.
    QCOMPARE(f.state->pickedOf(11), 10.0);
    QCOMPARE(f.state->scanMessage().value_or(QString()), u"可乐：应拣 10，已拣 10，还剩 0（箱码：1箱=9）"_s);
}

void TestPickDetailState::handEditsAndSaveSendEveryLine() {
    ScriptedPick s;
    s.server.script("POST", kSavePath, ScriptedAnswer::json(200, pickJson("picking")));
    DetailFixture f(s.server.url(u"/api"_s));
    f.load();

    // Above the required quantity is taken as it comes; the limit is only shown.
    f.host.quantityAnswers = {12.0};
    awaitTask(f.state->editPicked(11));
    const QuantityRequest& asked = f.host.quantities.first();
    QCOMPARE(asked.itemName, u"可乐"_s);
    QCOMPARE(asked.title, u"实拣数量"_s);
    QCOMPARE(asked.unit, u"瓶"_s);
    QCOMPARE(asked.initial, 4.0);
    QCOMPARE(asked.max, std::optional(10.0));
    QCOMPARE(f.state->pickedOf(11), 12.0);
    f.host.quantityAnswers = {std::nullopt};
    awaitTask(f.state->editPicked(12)); // cancelled
    QCOMPARE(f.state->pickedOf(12), 0.0);

    awaitTask(f.state->save());
    const auto saves = s.server.requests("POST", kSavePath);
    QCOMPARE(saves.size(), 1);
    QCOMPARE(bodyOf(saves.first()),
             uR"({"items":[{"id":11,"picked_qty":12.0},{"id":12,"picked_qty":0.0}]})"_s);
    QCOMPARE(f.host.lastToast(), u"已保存"_s);
    // One request from the first load and one from the reload after the save.
    QCOMPARE(s.server.requestCount("GET", kPickPath), 2);
    // The reload puts the service's figures back.
    QCOMPARE(f.state->pickedOf(11), 4.0);
    QVERIFY(!f.state->busy());

    // A refused save keeps the screen's figures.
    s.server.script(
        "POST", kSavePath,
        ScriptedAnswer::json(
            422, R"({"message":"x","errors":{"items.0.picked_qty":["实拣数量不能超过应拣数量"]}})"));
    f.host.quantityAnswers = {12.0};
    awaitTask(f.state->editPicked(11));
    awaitTask(f.state->save());
    QCOMPARE(f.host.lastToast(), u"实拣数量不能超过应拣数量"_s);
    // No reload follows a refusal, as it would put the 4 back and lose what was typed.
    QCOMPARE(f.state->pickedOf(11), 12.0);
}

void TestPickDetailState::completesOnline() {
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    DetailFixture probe(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(probe.api));
    // The completion really changes the service's stock, so the order comes from a service process
    // started for this test.
    const qint64 id = jsonId(jsonAt(devPick(probe.api, "picking"), "id"));
    QVERIFY(id > 0);
    DetailFixture f(devserver.baseUrl(), id);
    QVERIFY(testsupport::signInToDevServer(f.api));
    f.load();
    QVERIFY(f.state->editable());

    f.host.confirmAnswers = {true};
    // More time than usual, since a real service does the work behind this step.
    awaitTask(f.state->complete(), 30000);
    QCOMPARE(f.host.confirms.size(), 1);
    const ConfirmRequest& asked = f.host.confirms.first();
    QCOMPARE(asked.title, u"确认完成拣货？"_s);
    QCOMPARE(asked.message, u"提交后立即扣减库存并生成出库记录，不可撤销。"_s);
    QCOMPARE(asked.confirmLabel, u"完成出库"_s);
    QCOMPARE(f.host.lastToast(), u"拣货完成，库存已扣减"_s);
    QCOMPARE(f.state->status(), u"completed"_s);
    QVERIFY(!f.state->editable());
    QVERIFY(!f.state->offlineSaved());
    // An answered completion leaves nothing behind to be sent later.
    QCOMPARE(f.stores->offlineQueue().pendingCount(), 0);
}

void TestPickDetailState::completesOfflineWithEveryLineQuantity() {
    ScriptedPick s;
    DetailFixture f(s.server.url(u"/api"_s));
    f.load();
    f.host.quantityAnswers = {12.0};
    awaitTask(f.state->editPicked(11));

    // Changed after the load, which still needs the server. From here on a request finds no
    // service, which is what being offline means to the state.
    f.api.setBaseUrl(u"http://127.0.0.1:9/api"_s);
    f.host.confirmAnswers = {true};
    awaitTask(f.state->complete(), 60000);

    QVERIFY(f.state->offlineSaved());
    QCOMPARE(f.host.lastToast(), u"当前无网络，已离线保存，联网后自动出库"_s);
    // The quantities did not reach the service, so no toast may claim that they were saved.
    for (const auto& toast : f.host.toasts)
        QVERIFY(toast.second != u"已保存"_s);
    QCOMPARE(f.state->pickedOf(11), 12.0);
    const auto rows = f.queueRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().kind, u"pick_complete"_s);
    // One entry holds both steps, the quantities and the completion. Its payload has the same form
    // as a save, with both lines and the 12 set by hand.
    QCOMPARE(rows.first().action, u"writeback_and_complete"_s);
    QCOMPARE(rows.first().endpoint, u"/pda/picks/5/complete"_s);
    QCOMPARE(rows.first().refNo, u"PICK-5"_s);
    QCOMPARE(QString::fromStdString(rows.first().payload.dump()),
             uR"({"items":[{"id":11,"picked_qty":12.0},{"id":12,"picked_qty":0.0}]})"_s);
    QVERIFY(!f.state->busy());
}

void TestPickDetailState::aRefusedCompletionIsSaidAndNotKept() {
    ScriptedPick s;
    // Saving is let through so that the refusal comes from the completion itself.
    s.server.script("POST", kSavePath, ScriptedAnswer::json(200, pickJson("picking")));
    s.server.script(
        "POST", kCompletePath,
        ScriptedAnswer::json(422, R"({"message":"库存不足","errors":{"items":["可乐库存不足"]}})"));
    DetailFixture f(s.server.url(u"/api"_s));
    f.load();

    f.host.confirmAnswers = {false};
    awaitTask(f.state->complete());
    QCOMPARE(s.server.requestCount("POST", kSavePath), 0); // not confirmed: nothing sent

    f.host.confirmAnswers = {true};
    awaitTask(f.state->complete());
    // The field's message is said in place of the general one, because it names the product.
    QCOMPARE(f.host.lastToast(), u"可乐库存不足"_s);
    QCOMPARE(f.host.toasts.last().first, ToastKind::error);
    QVERIFY(!f.state->offlineSaved());
    // The service has answered, so sending the same again later would not help: a refusal is not
    // put in the queue, unlike a network failure.
    QVERIFY(f.queueRows().isEmpty());
    QVERIFY(!f.state->busy());
}

void TestPickDetailState::aFinishedOrderIsReadOnly() {
    ScriptedPick s("completed");
    DetailFixture f(s.server.url(u"/api"_s));
    f.load();
    QVERIFY(!f.state->editable());
    QCOMPARE(f.state->lines().size(), size_t(2));

    // Answers are ready for both questions, so an edit or a completion would go through if it were
    // asked about. The empty lists below show that neither question came up.
    f.host.quantityAnswers = {3.0};
    f.host.confirmAnswers = {true};
    awaitTask(f.state->editPicked(11));
    awaitTask(f.state->complete());
    QVERIFY(f.host.quantities.isEmpty());
    QVERIFY(f.host.confirms.isEmpty());
    // The load is the sole request of the whole test.
    QCOMPARE(s.server.requestCount(), 1);
}

TALLYPORT_TEST(TestPickDetailState)
#include "test_pick_detail_state.moc"

/*
 * Tests the logic of the receipt detail page without its widgets. A fake host holds prepared
 * answers to the questions the state asks and records those questions, its toasts and whether the
 * page is still shown. Most tests use a scripted server and inspect the requests sent; completing
 * a receipt is tested against a running development service, where stock really changes. Answers
 * have to be set before the action that asks for them, and each task is awaited before its outcome
 * is checked.
 */
#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "api/pda_api.h"
#include "platform/sqlite_client.h"
#include "screens/receiving/receipt_detail_screen_state.h"
#include "state/pda_offline_queue.h"
#include "util/json_num.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
// A fixed "today" given to the state, so expiry checks do not depend on the date of the run.
const QDate kToday(2025, 3, 7);

// Receipt 5 with two lines: one nothing received yet, one filled in.
QByteArray receiptJson(const char* status) {
    return QByteArray(R"({"data":{"id":5,"receipt_no":"YS20250307-0001","status":")") + status +
           R"(","total_amount":120.5,"source_no":"CG-1","supplier_name":"浙江丰联","items":[
        {"id":11,"product_id":1,"product":{"name":"可乐","unit":"瓶","spec":"500ml","barcode":"6901000000011",
         "product_code":"SKU-1","box_barcode":"16901000000018"},"expected_qty":10,"received_qty":null,
         "batch_no":null,"production_date":null,"expiry_date":null},
        {"id":12,"product_id":2,"product":{"name":"薯片","unit":"袋","barcode":"6901000000028",
         "product_code":"SKU-2"},"expected_qty":5,"received_qty":5,"batch_no":"B1",
         "production_date":"2024-06-30T00:00:00","expiry_date":"2099-01-01"}]}})";
}

// The detail's state over the root's real stores and a client of `baseUrl`.
struct DetailFixture : ScreenScopeFixture {
    // The state is built last, on the scope and host the base has already set up. Loading is left
    // to the test, which may want to script more answers first.
    explicit DetailFixture(const QString& baseUrl, qint64 receiptId = 5)
        : ScreenScopeFixture(baseUrl)
        , state(std::make_unique<ReceiptDetailScreenState>(scope, host, receiptId)) {
        state->setToday([] { return kToday; });
    }
    // Ends the state explicitly while the scope and host it was built on still exist.
    ~DetailFixture() { state.reset(); }

    void load() { awaitTask(state->load()); }
    // Ends the whole run for an unknown id, so callers need no null check. The reference points
    // into the state's own lines; copy the line if it has to outlast a reload.
    const ReceiptLine& line(qint64 id) const {
        for (const ReceiptLine& l : state->lines())
            if (l.id == id)
                return l;
        qFatal("no line %lld", id);
    }
    ReceiptDetailScreenState::Figures figures(qint64 id) const { return state->figuresOf(line(id)); }
    struct QueueRow {
        QString kind, action, endpoint, refNo;
    };
    // Reads the queue's database file through a client of its own, so the tests see what was
    // stored and not what the queue object reports. Rows come in the order of their ids.
    QList<QueueRow> queueRows() {
        platform::SqliteClient sqlite(engine.messenger());
        auto db = awaitTask(sqlite.open(QString::fromLatin1(PdaOfflineQueue::kFileName))).value();
        const auto rows =
            awaitTask(db->query(u"SELECT kind, action, endpoint, ref_no FROM queue ORDER BY id"_s, {}));
        QList<QueueRow> out;
        for (const QVariantList& row : rows.value().rows())
            out.append(
                {row.at(0).toString(), row.at(1).toString(), row.at(2).toString(), row.at(3).toString()});
        return out;
    }

    std::unique_ptr<ReceiptDetailScreenState> state;
};

// A scripted service holding receipt 5 in `status`.
struct ScriptedDetail {
    // Create this before the DetailFixture that uses its address, so that the server is destroyed
    // after the client.
    explicit ScriptedDetail(const char* status = "receiving") {
        server.script("GET", "/api/pda/receipts/5", ScriptedAnswer::json(200, receiptJson(status)));
    }
    ScriptedHttpServer server;
};

// Parsing and dumping again removes differences in spacing, which lets tests compare bodies as
// text.
Json bodyOf(const testsupport::RecordedRequest& request) {
    return Json::parse(request.body.toStdString());
}

// The first receipt of the development service in `status`, in the store's warehouses.
qint64 devReceipt(ErpApiClient& api, const char* status) {
    // Takes the first receipt in the list with that status and gives 0 when there is none. Tests
    // check for an id or a quantity above 0, so an unsuitable data set fails early.
    PdaApi pda(api);
    const ApiResult<PdaApi::Rows> receipts = awaitTask(pda.receipts(std::nullopt));
    for (const Json& r : receipts.data())
        if (r["status"] == status)
            return jsonId(jsonAt(r, "id"));
    return 0;
}

// Reads warehouse 1 and uses only the first row. A product without a stock row counts as 0, so a
// before and after comparison still works.
double stockOf(ErpApiClient& api, qint64 productId) {
    const ApiResult<Json> answer = awaitTask(
        api.get(u"/stock"_s, {{u"warehouse_id"_s, u"1"_s}, {u"product_id"_s, QString::number(productId)}}));
    const Json& rows = jsonAt(answer.data(), "data");
    return rows.is_array() && !rows.empty() ? jsonDouble(jsonAt(rows[0], "quantity")) : 0;
}
} // namespace

// Tests named after completing a receipt start a development service of their own; the others get
// by with scripted answers.
class TestReceiptDetailState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void draftsAreSavedInLineOrderWithTheIdFirst();
    void effectiveValuesPutTheDraftFirst();
    void expiredLines_data();
    void expiredLines();
    void completesOnlineAndTurnsReadOnly();
    void completesOfflineAndIsBookedOnce_data();
    void completesOfflineAndIsBookedOnce();
    void aRefusedCompletionIsSaidAndNotKept();
    void rejectingNeedsAReason_data();
    void rejectingNeedsAReason();
    void finishedReceiptsAreReadOnly_data();
    void finishedReceiptsAreReadOnly();
    void aScannedCodeOpensItsLine_data();
    void aScannedCodeOpensItsLine();
    void aCodeOnNoLineIsRefused();
    void leavingWithUnsavedDraftsAsksFirst();
};

void TestReceiptDetailState::draftsAreSavedInLineOrderWithTheIdFirst() {
    ScriptedDetail s;
    s.server.script("PUT", "/api/pda/receipts/5/items", ScriptedAnswer::json(200, receiptJson("receiving")));
    DetailFixture f(s.server.url(u"/api"_s));
    f.load();
    QVERIFY(!f.state->hasDrafts());

    // The second line is edited first; the save still follows the lines.
    f.host.quantityAnswers = {7.0};
    // Sets a draft on the later line first; the order of the saved items must come from the
    // receipt, not from the order of editing.
    awaitTask(f.state->editReceived(12));
    f.host.textAnswers = {u"  P-01 "_s};
    // The spaces around the batch are removed: "  P-01 " is sent as "P-01".
    awaitTask(f.state->editBatch(11));
    QVERIFY(f.state->hasDrafts());
    awaitTask(f.state->saveDrafts());

    const auto puts = s.server.requests("PUT", "/api/pda/receipts/5/items");
    QCOMPARE(puts.size(), 1);
    // Compared as text, so the order of keys matters as well. Each item has its id first and then
    // only the field that was changed; untouched fields must not be sent.
    QCOMPARE(QString::fromStdString(bodyOf(puts.first()).dump()),
             uR"({"items":[{"id":11,"batch_no":"P-01"},{"id":12,"received_qty":7.0}]})"_s);
    QCOMPARE(f.host.lastToast(), u"已保存"_s);
    QCOMPARE(s.server.requestCount("GET", "/api/pda/receipts/5"), 2); // reloaded
    QVERIFY(!f.state->hasDrafts());
    QVERIFY(!f.state->busy());

    // Nothing left to save: nothing is sent.
    awaitTask(f.state->saveDrafts());
    QCOMPARE(s.server.requestCount("PUT", "/api/pda/receipts/5/items"), 1);
}

void TestReceiptDetailState::effectiveValuesPutTheDraftFirst() {
    ScriptedDetail s;
    s.server.script(
        "PUT", "/api/pda/receipts/5/items",
        ScriptedAnswer::json(422, R"({"message":"数据有误","errors":{"items.0.batch_no":["批次号过长"]}})"));
    DetailFixture f(s.server.url(u"/api"_s));
    f.load();

    // As loaded: nothing received reads 0, dates are cut to the day.
    QCOMPARE(f.figures(11).received, 0.0);
    // A batch the service gives as null reads as an empty text.
    QCOMPARE(f.figures(11).batch, QString());
    QCOMPARE(f.figures(12).batch, u"B1"_s);
    QCOMPARE(ReceiptDetailScreenState::dateOnly(f.figures(12).production), u"2024-06-30"_s);
    // Text shorter than a full date is passed through unchanged instead of being cut or rejected.
    QCOMPARE(ReceiptDetailScreenState::dateOnly(u"2024-6"_s), u"2024-6"_s);

    // An empty batch clears the service's; the dates asked are written as days.
    f.host.textAnswers = {u"   "_s};
    // The answer is three spaces, which are trimmed to an empty batch and kept as a draft.
    awaitTask(f.state->editBatch(12));
    f.host.dateAnswers = {QDate(2025, 3, 1)};
    awaitTask(f.state->editDate(12, ReceiptDetailScreenState::DateField::production));
    // An answer without a value stands for a cancelled question.
    f.host.quantityAnswers = {std::nullopt};
    awaitTask(f.state->editReceived(12)); // cancelled: no change
    // An empty string and a missing draft mean different things: the first clears the service's
    // batch, the second leaves it alone. That is why both the pointer and the content are checked.
    const Json* batch = f.state->drafts().value(12, "batch_no");
    QVERIFY(batch && batch->is_string() && batch->get<std::string>().empty());
    QVERIFY(!f.state->drafts().value(12, "received_qty"));
    QCOMPARE(f.figures(12).batch, QString());
    QCOMPARE(f.figures(12).production, u"2025-03-01"_s);
    QCOMPARE(f.figures(12).received, 5.0);
    QCOMPARE(f.host.quantities.size(), 1);
    // The question starts from the value in effect, here the service's 5, so the clerk corrects a
    // number instead of typing it anew.
    QCOMPARE(f.host.quantities.first().initial, 5.0);
    QCOMPARE(f.host.texts.first().initialText, u"B1"_s);

    // A failed save keeps them, and so does the reload after it.
    awaitTask(f.state->saveDrafts());
    // The message for the single field is preferred over the general "数据有误", because it tells the
    // clerk what to change.
    QCOMPARE(f.host.lastToast(), u"批次号过长"_s);
    f.load();
    // The reload brings back 2024-06-30 from the service, yet the draft of 2025-03-01 still takes
    // precedence.
    QCOMPARE(f.figures(12).production, u"2025-03-01"_s);
    QVERIFY(f.state->hasDrafts());
}

// The day itself is the boundary: goods expiring on 7 March are still good on 7 March and expired
// on the 8th.
void TestReceiptDetailState::expiredLines_data() {
    QTest::addColumn<QDate>("expiry");
    QTest::addColumn<bool>("expired");
    QTest::newRow("yesterday") << kToday.addDays(-1) << true;
    QTest::newRow("today") << kToday << false;
    QTest::newRow("tomorrow") << kToday.addDays(1) << false;
}

void TestReceiptDetailState::expiredLines() {
    QFETCH(QDate, expiry);
    QFETCH(bool, expired);
    ScriptedDetail s;
    DetailFixture f(s.server.url(u"/api"_s));
    f.load();
    QVERIFY(!f.figures(11).expired); // no date

    f.host.dateAnswers = {expiry};
    awaitTask(f.state->editDate(11, ReceiptDetailScreenState::DateField::expiry));
    // Asked from today within the picker's bounds.
    const DateRequest& asked = f.host.dates.first();
    // The line has no expiry date yet, so the picker opens on today.
    QCOMPARE(asked.initial, kToday);
    QCOMPARE(asked.first, QDate(2000, 1, 1));
    QCOMPARE(asked.last, QDate(2100, 1, 1));
    QCOMPARE(asked.helpText, u"选择到期日"_s);
    QCOMPARE(f.figures(11).expiry, expiry.toString(Qt::ISODate));
    QCOMPARE(f.figures(11).expired, expired);
}

void TestReceiptDetailState::completesOnlineAndTurnsReadOnly() {
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    // The receipt's id is needed to build the fixture under test, so a first fixture signs in only
    // to look it up.
    DetailFixture probe(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(probe.api));
    const qint64 id = devReceipt(probe.api, "receiving");
    QVERIFY(id > 0);
    DetailFixture f(devserver.baseUrl(), id);
    QVERIFY(testsupport::signInToDevServer(f.api));
    f.load();
    QVERIFY(f.state->editable());

    f.host.confirmAnswers = {true};
    // The longer limit allows for a real service answering over HTTP.
    awaitTask(f.state->complete(), 30000);
    QCOMPARE(f.host.confirms.size(), 1);
    QCOMPARE(f.host.confirms.first().title, u"确认完成入库？"_s);
    QCOMPARE(f.host.confirms.first().message,
             u"提交后库存立即增加，且单据不可修改。请确认实物与数量一致。"_s);
    QCOMPARE(f.host.lastToast(), u"入库成功"_s);
    QCOMPARE(f.state->status(), u"completed"_s);
    QVERIFY(!f.state->editable());
    // A completion the service accepted must leave no trace of the offline path, neither the
    // banner flag nor a queued entry.
    QVERIFY(!f.state->offlineSaved());
    QCOMPARE(f.stores->offlineQueue().pendingCount(), 0);
}

// The two rows differ in what the service knows: in the first it never got the request, in the
// second it has booked the receipt but the terminal cannot tell.
void TestReceiptDetailState::completesOfflineAndIsBookedOnce_data() {
    QTest::addColumn<bool>("answerLost");
    QTest::newRow("no network") << false;
    QTest::newRow("booked, then the connection dropped") << true;
}

// What could not be sent is replayed when the network is back, and booked
// once even when the service had booked it before its answer was lost.
void TestReceiptDetailState::completesOfflineAndIsBookedOnce() {
    QFETCH(bool, answerLost);
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    DetailFixture probe(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(probe.api));
    const qint64 id = devReceipt(probe.api, "receiving");
    DetailFixture f(devserver.baseUrl(), id);
    QVERIFY(testsupport::signInToDevServer(f.api));
    f.load();
    // A copy, because the receipt is loaded again before the last check uses this line.
    const ReceiptLine first = f.state->lines().front();
    const double received = first.receivedQty.value_or(0);
    // The service refuses a receipt with nothing received, so a quantity of 0 would end in a
    // refusal and not in the queue.
    QVERIFY(received > 0);
    const double before = stockOf(probe.api, *first.productId);

    if (answerLost) {
        // Twice: Qt sends a request again once when its connection closes unanswered.
        ErpApiClient faults(devserver.baseUrl().chopped(int(qstrlen("/api"))));
        // The fault address lies outside the API path, hence the client with "/api" cut off, while
        // the path to disturb has to include it.
        const Json fault{{"path", PdaApi::receiptCompletePath(id).prepend(u"/api"_s).toStdString()},
                         {"method", "POST"},
                         {"action", "apply_then_drop"},
                         {"count", 2}};
        QVERIFY(awaitTask(faults.post(u"/__dev/faults"_s, fault)).isSuccess());
    } else {
        f.api.setBaseUrl(u"http://127.0.0.1:9/api"_s);
        // An edit that cannot be saved without network stays on the screen.
        f.host.quantityAnswers = {received + 1};
        // This raises the quantity by one as a draft only. Completion cannot save it without
        // network, so it must stay visible and must not be booked.
        awaitTask(f.state->editReceived(first.id));
    }
    f.host.confirmAnswers = {true};
    awaitTask(f.state->complete(), 60000);
    if (answerLost) {
        ErpApiClient faults(devserver.baseUrl().chopped(int(qstrlen("/api"))));
        // Removes any fault not yet used up, so that the replay below gets its answer.
        QVERIFY(awaitTask(faults.send("DELETE", u"/__dev/faults"_s, std::nullopt, {})).isSuccess());
    }

    QCOMPARE(f.host.confirms.size(), 1);
    QVERIFY(f.state->offlineSaved());
    QCOMPARE(f.host.lastToast(), u"当前无网络，已离线保存，联网后自动入库"_s);
    // Drafts remain only in the row without network, the one where an edit was made.
    QCOMPARE(f.state->hasDrafts(), !answerLost);
    if (!answerLost)
        QCOMPARE(f.figures(first.id).received, received + 1);
    const auto rows = f.queueRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().kind, u"receipt"_s);
    QCOMPARE(rows.first().action, u"complete"_s);
    // The stored endpoint has no "/api" in front; the client's base address supplies that part at
    // replay.
    QCOMPARE(rows.first().endpoint, u"/pda/receipts/%1/complete"_s.arg(id));
    QCOMPARE(rows.first().refNo, u"RECEIPT-%1"_s.arg(id));

    f.api.setBaseUrl(devserver.baseUrl());
    // Sends the queued completion again. For the lost answer this is a repeat of a booking the
    // service already made.
    awaitTask(f.stores->offlineQueue().flush(), 60000);
    QCOMPARE(f.stores->offlineQueue().pendingCount(), 0);
    f.load();
    QCOMPARE(f.state->status(), u"completed"_s);
    QVERIFY(f.state->offlineSaved()); // stays until the screen closes
    // The stock may rise once, by the quantity the service knew. With 20 in stock and 4 received
    // it must end at 24: 28 would mean a double booking, and 25 that the unsaved edit was counted.
    QCOMPARE(stockOf(probe.api, *first.productId), before + received);
}

void TestReceiptDetailState::aRefusedCompletionIsSaidAndNotKept() {
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    DetailFixture probe(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(probe.api));
    // A draft receipt gives the service a reason to refuse, which is a final answer and not a
    // network failure. Queueing it would only repeat the refusal.
    const qint64 id = devReceipt(probe.api, "draft"); // nothing received yet
    QVERIFY(id > 0);
    DetailFixture f(devserver.baseUrl(), id);
    QVERIFY(testsupport::signInToDevServer(f.api));
    f.load();

    f.host.confirmAnswers = {true};
    awaitTask(f.state->complete(), 30000);
    QCOMPARE(f.host.lastToast(), u"实收数量全部为 0，不能入库"_s);
    QCOMPARE(f.host.toasts.last().first, ToastKind::error);
    QVERIFY(!f.state->offlineSaved());
    // The queue's file is read as well as the flag, so an entry stored without telling the clerk
    // would be noticed.
    QVERIFY(f.queueRows().isEmpty());
    QVERIFY(!f.state->busy());
    QCOMPARE(f.state->status(), u"draft"_s);
}

// An empty expected body marks the rows in which nothing may be sent.
void TestReceiptDetailState::rejectingNeedsAReason_data() {
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("cancelled") << std::optional<QString>() << QByteArray();
    QTest::newRow("empty") << std::optional(QString()) << QByteArray();
    QTest::newRow("spaces only") << std::optional(u"   "_s) << QByteArray();
    QTest::newRow("a reason") << std::optional(u" 外包装破损 "_s) << QByteArray(R"({"reason":"外包装破损"})");
}

void TestReceiptDetailState::rejectingNeedsAReason() {
    QFETCH(std::optional<QString>, answer);
    QFETCH(QByteArray, sent);
    ScriptedDetail s;
    s.server.script("POST", "/api/pda/receipts/5/reject", ScriptedAnswer::json(200, receiptJson("rejected")));
    DetailFixture f(s.server.url(u"/api"_s));
    f.load();
    // Replaced after the first load, so the receipt opens as editable and any later load finds it
    // rejected.
    s.server.script("GET", "/api/pda/receipts/5", ScriptedAnswer::json(200, receiptJson("rejected")));

    f.host.textAnswers = {answer};
    awaitTask(f.state->reject());
    const TextRequest& asked = f.host.texts.first();
    QCOMPARE(asked.title, u"拒收原因"_s);
    QCOMPARE(asked.hint, u"例如：外包装破损 / 规格不符 / 已过期"_s);
    QCOMPARE(asked.lines, 3);
    QCOMPARE(asked.confirmLabel, u"确认拒收"_s);
    QVERIFY(asked.danger);
    const auto posts = s.server.requests("POST", "/api/pda/receipts/5/reject");
    // No toast is expected either: giving no reason quietly abandons the rejection.
    if (sent.isEmpty()) {
        QVERIFY(posts.isEmpty());
        QVERIFY(f.host.toasts.isEmpty());
        return;
    }
    QCOMPARE(posts.size(), 1);
    // The spaces around the reason are trimmed before it is sent.
    QCOMPARE(QString::fromStdString(bodyOf(posts.first()).dump()), QString::fromUtf8(sent));
    QCOMPARE(f.host.lastToast(), u"已拒收，单据退回上游"_s);
    QVERIFY(!f.state->editable());
}

void TestReceiptDetailState::finishedReceiptsAreReadOnly_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("completed") << QByteArray("completed");
    QTest::newRow("rejected") << QByteArray("rejected");
}

void TestReceiptDetailState::finishedReceiptsAreReadOnly() {
    QFETCH(QByteArray, status);
    ScriptedDetail s(status.constData());
    DetailFixture f(s.server.url(u"/api"_s));
    f.load();
    QVERIFY(!f.state->editable());

    // Every kind of question has an answer ready, so an action that was wrongly let through would
    // succeed and be noticed, not stall at its question.
    f.host.quantityAnswers = {3.0};
    f.host.textAnswers = {u"x"_s};
    f.host.dateAnswers = {kToday};
    f.host.confirmAnswers = {true};
    QSignalSpy located(f.state.get(), &ReceiptDetailScreenState::lineLocated);
    awaitTask(f.state->editReceived(11));
    awaitTask(f.state->editBatch(11));
    awaitTask(f.state->editDate(11, ReceiptDetailScreenState::DateField::production));
    awaitTask(f.state->complete());
    awaitTask(f.state->reject());
    // A scan still finds the line.
    awaitTask(f.state->onCode(u"6901000000011"_s));
    // Only the scan reports a line; the edits before it do not. The empty quantity list below also
    // shows that the scan asked for no quantity.
    QCOMPARE(located.size(), 1);
    QVERIFY(f.host.quantities.isEmpty() && f.host.texts.isEmpty() && f.host.dates.isEmpty());
    QVERIFY(f.host.confirms.isEmpty());
    QVERIFY(!f.state->hasDrafts());
    // The only request is the initial load, so neither the completion nor the rejection was sent.
    QCOMPARE(s.server.requestCount(), 1);
}

// A line can be found by barcode, product code or carton code. Letter case does not matter for the
// product code, and surrounding spaces are ignored.
void TestReceiptDetailState::aScannedCodeOpensItsLine_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<qint64>("line");
    QTest::newRow("barcode") << u"6901000000028"_s << qint64(12);
    QTest::newRow("product code, other case") << u"sku-1"_s << qint64(11);
    QTest::newRow("carton code, with spaces") << u" 16901000000018 "_s << qint64(11);
}

void TestReceiptDetailState::aScannedCodeOpensItsLine() {
    QFETCH(QString, code);
    QFETCH(qint64, line);
    ScriptedDetail s;
    DetailFixture f(s.server.url(u"/api"_s));
    f.load();
    QSignalSpy located(f.state.get(), &ReceiptDetailScreenState::lineLocated);

    f.host.quantityAnswers = {8.0};
    // One scan does the whole job: it finds the line, asks for its quantity and keeps the answer
    // as a draft.
    awaitTask(f.state->onCode(code));
    QCOMPARE(located.size(), 1);
    QCOMPARE(located.first().first().toLongLong(), line);
    QCOMPARE(f.host.quantities.size(), 1);
    QCOMPARE(f.host.quantities.first().title, u"实收数量"_s);
    QCOMPARE(f.host.quantities.first().itemName, f.line(line).title());
    QCOMPARE(f.host.quantities.first().unit, f.line(line).unit);
    QCOMPARE(f.figures(line).received, 8.0);
    QCOMPARE(f.feedback.played, QStringList{u"success"_s});
}

void TestReceiptDetailState::aCodeOnNoLineIsRefused() {
    ScriptedDetail s;
    DetailFixture f(s.server.url(u"/api"_s));
    f.load();
    QSignalSpy located(f.state.get(), &ReceiptDetailScreenState::lineLocated);

    awaitTask(f.state->onCode(u"6909999999999"_s));
    // The clerk hears the error as well as reading it, and no line is highlighted or opened.
    QCOMPARE(f.feedback.played, QStringList{u"error"_s});
    QCOMPARE(f.host.lastToast(), u"该商品不在本验收单中"_s);
    QCOMPARE(located.size(), 0);
    QVERIFY(f.host.quantities.isEmpty());
}

void TestReceiptDetailState::leavingWithUnsavedDraftsAsksFirst() {
    ScriptedDetail s;
    DetailFixture f(s.server.url(u"/api"_s));
    f.load();
    f.host.quantityAnswers = {4.0};
    awaitTask(f.state->editReceived(11));

    // The first answer declines, so the page stays open with its draft untouched.
    f.host.confirmAnswers = {false};
    awaitTask(f.state->leave());
    QCOMPARE(f.host.confirms.size(), 1);
    const ConfirmRequest& asked = f.host.confirms.first();
    QCOMPARE(asked.title, u"放弃未保存的修改？"_s);
    QCOMPARE(asked.message, u"还有未保存的实收数量、批次或日期，离开后将丢失。"_s);
    QCOMPARE(asked.confirmLabel, u"放弃修改"_s);
    QCOMPARE(asked.cancelLabel, u"继续编辑"_s);
    QVERIFY(f.host.shown);
    QVERIFY(f.state->hasDrafts());

    // The same draft is still there, so the question comes up again, and this time the page
    // closes.
    f.host.confirmAnswers = {true};
    awaitTask(f.state->leave());
    QVERIFY(!f.host.shown);

    // Nothing to lose: it closes at once.
    DetailFixture clean(s.server.url(u"/api"_s));
    // A fresh fixture has a host of its own, so its list of questions starts empty and the earlier
    // ones do not count.
    clean.load();
    awaitTask(clean.state->leave());
    QVERIFY(clean.host.confirms.isEmpty());
    QVERIFY(!clean.host.shown);
}

TALLYPORT_TEST(TestReceiptDetailState)
#include "test_receipt_detail_state.moc"

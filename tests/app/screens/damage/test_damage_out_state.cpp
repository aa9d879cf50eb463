/*
 * Tests the logic behind the damage-out screen without its widgets: scans become lines, and a
 * submit checks them, asks the clerk, creates the document and confirms it, or leaves work in the
 * offline queue. A scripted host supplies the clerk's answers and records questions and toasts, so
 * answers are set before the call that asks for them. Most checks run against a scripted service
 * with fixed replies; those that need real stock start a development service. The outcome is read
 * from the lines, the toasts, the requests the server counted and the rows stored in the queue's
 * database.
 */
#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "api/pda_api.h"
#include "api/warehouse.h"
#include "platform/sqlite_client.h"
#include "screens/damage/damage_out_screen_state.h"
#include "state/current_warehouse.h"
#include "state/pda_offline_queue.h"
#include "util/json_num.h"

#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
// These are paths as the server sees them. The client's base URL already ends in "/api", so the
// endpoints kept in the queue lack that prefix: "/pda/adjusts" there is "/api/pda/adjusts" here.
constexpr char kByCodePath[] = "/api/products/by-code";
constexpr char kAdjustsPath[] = "/api/pda/adjusts";
// The 31 is the document id that the scripted creation returns; the two have to change together.
constexpr char kConfirmPath[] = "/api/pda/adjusts/31/confirm";

// The codes the scripted service knows: 可乐 by its barcode and by two carton codes.
ScriptedAnswer resolved(const testsupport::RecordedRequest& request) {
    // A request without a barcode gives an empty code, which falls through to the unmatched answer
    // at the end.
    const std::string code = Json::parse(request.body.toStdString()).value("barcode", "");
    const char* product = R"({"id":1,"name":"可乐","spec":"500ml","unit":"瓶","cost_price":2.5})";
    if (code == "6901000000011")
        return ScriptedAnswer::json(
            200, QByteArray(R"({"data":{"matched":true,"kind":"product","product":)") + product + "}}");
    // Both carton codes lead to product 1, the same as the barcode, so mixed scans can meet on one
    // line. Only the number of units in the box differs, 12 or 1.
    if (code == "BOX12" || code == "BOX1")
        return ScriptedAnswer::json(200, QByteArray(R"({"data":{"matched":true,"kind":"box","box_inner":)") +
                                             (code == "BOX12" ? "12" : "1") + R"(,"product":)" + product +
                                             "}}");
    if (code == "6901000000028")
        return ScriptedAnswer::json(
            200, R"({"data":{"matched":true,"product":{"id":2,"name":"薯片","unit":"袋","cost_price":4}}})");
    // An unknown code is a successful answer that says so, not an HTTP error, so the state has to
    // read "matched" and cannot go by the status.
    return ScriptedAnswer::json(200, R"({"data":{"matched":false}})");
}

// The entry screen's state over the root's real stores and a client of `baseUrl`.
struct DamageFixture : ScreenScopeFixture {
    explicit DamageFixture(const QString& baseUrl)
        : ScreenScopeFixture(baseUrl)
        , state(std::make_unique<DamageOutScreenState>(scope, host, PageFactory())) {}
    // The state goes first, while the scope and host it was built on still exist.
    ~DamageFixture() { state.reset(); }

    // A QVERIFY that fails in a helper marks the test as failed but returns only from the helper;
    // the test's own lines still run.
    void chooseWarehouse(qint64 id) {
        QVERIFY(awaitTask(stores->currentWarehouse().choose(Warehouse{id, u"主仓"_s, {}})));
    }
    // Waits until the scan is fully handled, so scans in a loop are resolved one after another and
    // the last message belongs to the last code.
    void scan(const QString& code) { awaitTask(state->onScan(code)); }
    // Returns only when the whole submit has ended, questions included, so the host's answers must
    // be in place before this call.
    void submit() { awaitTask(state->submit(), 60000); }

    // The fields stand in the order of the SELECT below, which fills them by position.
    struct QueueRow {
        QString kind, action, endpoint, refNo, payload;
    };
    // Opens the queue's file through a client of its own, so the tests see what was really stored
    // and not what the queue object reports.
    QList<QueueRow> queueRows() {
        platform::SqliteClient sqlite(engine.messenger());
        auto db = awaitTask(sqlite.open(QString::fromLatin1(PdaOfflineQueue::kFileName))).value();
        // Ordered by id, so a test that looks at the first row gets a fixed one.
        const auto rows = awaitTask(
            db->query(u"SELECT kind, action, endpoint, ref_no, payload FROM queue ORDER BY id"_s, {}));
        QList<QueueRow> out;
        for (const QVariantList& row : rows.value().rows())
            out.append({row.at(0).toString(), row.at(1).toString(), row.at(2).toString(),
                        row.at(3).toString(), row.at(4).toString()});
        return out;
    }

    std::unique_ptr<DamageOutScreenState> state;
};

// A scripted service that resolves codes and answers the list the queue
// probes before it sends a creation.
struct ScriptedService {
    // Creations and confirmations are not answered here: a test that expects one scripts it
    // itself, and a stray request gets a 404 instead of a believable success.
    ScriptedService() {
        server.setHandler([](const testsupport::RecordedRequest& request) {
            if (request.path == kByCodePath)
                return resolved(request);
            return ScriptedAnswer::json(404, R"({"message":"not scripted"})");
        });
        // An empty list means that no earlier document can be found in it, so a creation is not
        // taken for one already booked.
        server.script("GET", kAdjustsPath, ScriptedAnswer::json(200, R"({"data":{"items":[],"total":0}})"));
    }
    ScriptedHttpServer server;
};

// The rows of a list answer, wherever the service put them.
const Json& listRows(const Json& answer) {
    // Accepts three shapes: the array directly in "data", in "data.data", or in "data.items". The
    // result refers into the answer, so the answer must outlive it, and callers that index it
    // check first that it is an array.
    const Json& data = jsonAt(answer, "data");
    if (data.is_array())
        return data;
    return jsonAt(data, "data").is_array() ? jsonAt(data, "data") : jsonAt(data, "items");
}

// A product with a barcode and stock in warehouse 1 of the development service.
struct StockedProduct {
    // Stays 0 when no product fits; the tests check for that before they use the rest.
    qint64 id = 0;
    QString barcode;
    double stock = 0;
};

// Takes the first product with a barcode and at least 5 in stock. A barcode is needed to scan it,
// and 5 leaves room for the two units that the online test books out.
StockedProduct stockedProduct(ErpApiClient& api) {
    const ApiResult<Json> answer = awaitTask(api.get(u"/products"_s, {{u"warehouse_id"_s, u"1"_s}}));
    for (const Json& row : listRows(answer.data()))
        if (jsonDouble(jsonAt(row, "instock")) >= 5 && !jsonText(jsonAt(row, "barcode")).isEmpty())
            return {jsonId(jsonAt(row, "id")), jsonText(jsonAt(row, "barcode")),
                    jsonDouble(jsonAt(row, "instock"))};
    return {};
}

// Reads the first row for this product in warehouse 1, the warehouse the tests against the
// development service choose. No row counts as a stock of 0.
double stockOf(ErpApiClient& api, qint64 productId) {
    const ApiResult<Json> answer = awaitTask(
        api.get(u"/stock"_s, {{u"warehouse_id"_s, u"1"_s}, {u"product_id"_s, QString::number(productId)}}));
    const Json& rows = listRows(answer.data());
    return rows.is_array() && !rows.empty() ? jsonDouble(jsonAt(rows[0], "quantity")) : 0;
}

// The faults path lies beside "/api", not under it, so the last four characters of the base URL
// are cut off. A separate client is used so that the fixture's own client keeps its base URL.
void armFault(const testsupport::DevServerProcess& devserver, const Json& fault) {
    ErpApiClient faults(devserver.baseUrl().chopped(int(qstrlen("/api"))));
    QVERIFY(awaitTask(faults.post(u"/__dev/faults"_s, fault)).isSuccess());
}
} // namespace

// Each test that books real stock starts its own development service, so an armed fault or a
// changed quantity does not reach the next test.
class TestDamageOutState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scansAddLinesOrCountThem_data();
    void scansAddLinesOrCountThem();
    void quantityIsChangedOnlyToAPositiveNumber_data();
    void quantityIsChangedOnlyToAPositiveNumber();
    void outboundTypesNeedAReason_data();
    void outboundTypesNeedAReason();
    void nothingIsAskedWithoutLines();
    void nothingIsSentWithoutAWarehouse();
    void createsAndConfirmsOnline();
    void aConfirmationOverStockIsRefusedAndTheLinesStay();
    void aCreationWithoutNetworkIsQueued_data();
    void aCreationWithoutNetworkIsQueued();
    void aConfirmationWithoutNetworkQueuesTheConfirmationOfThatDocument();
    void aCreationAnsweredWithoutIdSaysSo();
    void aCreationWhoseAnswerWasLostIsLeftForTheClerkToCheck();
};

// The message is the one left by the last scan, while the sounds are listed one per scan in order.
void TestDamageOutState::scansAddLinesOrCountThem_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<int>("lines");
    QTest::addColumn<double>("firstQty");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("played");
    const QString cola = u"6901000000011"_s;
    QTest::newRow("same product three times")
        << QStringList{cola, cola, cola} << 1 << 3.0 << u"可乐 数量 +1"_s
        << QStringList{u"success"_s, u"success"_s, u"success"_s};
    QTest::newRow("two products") << QStringList{cola, u"6901000000028"_s} << 2 << 1.0 << u"已添加 薯片"_s
                                  << QStringList{u"success"_s, u"success"_s};
    // The box size is only shown in the message: a carton of 12 still adds 1, not 12, and the
    // clerk edits the quantity if the whole box is meant.
    QTest::newRow("box code of 12 adds one unit")
        << QStringList{u"BOX12"_s} << 1 << 1.0 << u"已添加 可乐（箱码：1箱=12）"_s
        << QStringList{u"success"_s};
    QTest::newRow("box code of 1 says no box")
        << QStringList{u"BOX1"_s} << 1 << 1.0 << u"已添加 可乐"_s << QStringList{u"success"_s};
    // Both codes resolve to product 1, so the second scan raises the existing line from 1 to 2
    // instead of adding another.
    QTest::newRow("box code then barcode: one line")
        << QStringList{u"BOX12"_s, cola} << 1 << 2.0 << u"可乐 数量 +1"_s
        << QStringList{u"success"_s, u"success"_s};
    // The spaces around the code are part of the case: the message has to show it trimmed.
    QTest::newRow("unknown code") << QStringList{u"  X-404 "_s} << 0 << 0.0 << u"未识别的条码：X-404"_s
                                  << QStringList{u"error"_s};
}

// Each scan resolves the code with the service; the click is played once a
// code counts, the alert for a code nobody knows, never both.
void TestDamageOutState::scansAddLinesOrCountThem() {
    QFETCH(QStringList, codes);
    QFETCH(int, lines);
    QFETCH(double, firstQty);
    QFETCH(QString, message);
    QFETCH(QStringList, played);
    ScriptedService service;
    DamageFixture f(service.server.url(u"/api"_s));
    for (const QString& code : codes)
        f.scan(code);
    QCOMPARE(f.state->lines().size(), lines);
    // An unknown code leaves no line, and first() must not be called on an empty list; that row's
    // quantity of 0 is never compared.
    if (lines > 0) {
        QCOMPARE(f.state->lines().first().qty, firstQty);
        QCOMPARE(f.state->lines().first().name, u"可乐"_s);
        QCOMPARE(f.state->lines().first().costPrice, 2.5);
    }
    QCOMPARE(f.state->scanMessage(), message);
    QCOMPARE(f.feedback.played, played);
}

// The line starts at 3, so a refused or cancelled answer shows as 3 in the last column.
void TestDamageOutState::quantityIsChangedOnlyToAPositiveNumber_data() {
    QTest::addColumn<bool>("answered");
    QTest::addColumn<double>("answer");
    QTest::addColumn<double>("qty");
    QTest::newRow("5") << true << 5.0 << 5.0;
    QTest::newRow("2.5") << true << 2.5 << 2.5;
    QTest::newRow("0") << true << 0.0 << 3.0;
    QTest::newRow("-2") << true << -2.0 << 3.0;
    QTest::newRow("cancelled") << false << 0.0 << 3.0;
}

void TestDamageOutState::quantityIsChangedOnlyToAPositiveNumber() {
    QFETCH(bool, answered);
    QFETCH(double, answer);
    QFETCH(double, qty);
    ScriptedService service;
    DamageFixture f(service.server.url(u"/api"_s));
    for (int i = 0; i < 3; ++i)
        f.scan(u"6901000000011"_s);
    // An empty optional stands for a dialog that was cancelled, which differs from an answer of 0
    // even though both leave the line alone.
    f.host.quantityAnswers = {answered ? std::optional(answer) : std::nullopt};
    awaitTask(f.state->editLine(0));
    QCOMPARE(f.host.quantities.size(), 1);
    // The dialog opens with the line's current quantity, here 3 from the three scans.
    QCOMPARE(f.host.quantities.first().initial, 3.0);
    QCOMPARE(f.host.quantities.first().unit, u"瓶"_s);
    QCOMPARE(f.state->lines().first().qty, qty);
}

// The danger flag is compared only in rows without a refusal, since the others never reach the
// question.
void TestDamageOutState::outboundTypesNeedAReason_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("reason");
    // Empty: the confirmation is asked.
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("danger");
    QTest::newRow("damage without reason")
        << u"damage"_s << QString() << u"请填写报损原因（如：破损、丢失、报废）"_s << true;
    // Spaces alone count as no reason, so the text has to be trimmed before it is checked.
    QTest::newRow("damage with spaces")
        << u"damage"_s << u"   "_s << u"请填写报损原因（如：破损、丢失、报废）"_s << true;
    QTest::newRow("other out without reason")
        << u"other_out"_s << QString() << u"请填写其他出库原因（如：破损、丢失、报废）"_s << true;
    // A type the app does not know takes its code as its label, hence "lost" in the message, and
    // is treated as outbound, the stricter side.
    QTest::newRow("unknown type counts as out")
        << u"lost"_s << QString() << u"请填写lost原因（如：破损、丢失、报废）"_s << true;
    QTest::newRow("damage with reason") << u"damage"_s << u"破损"_s << QString() << true;
    QTest::newRow("gift without reason") << u"gift"_s << QString() << QString() << false;
    QTest::newRow("sample without reason") << u"sample"_s << QString() << QString() << false;
    QTest::newRow("other in without reason") << u"other_in"_s << QString() << QString() << false;
}

// Goods going out need a reason; the confirmation of an outbound document
// is the red one. Nothing is sent while the clerk has not confirmed.
void TestDamageOutState::outboundTypesNeedAReason() {
    QFETCH(QString, type);
    QFETCH(QString, reason);
    QFETCH(QString, refusal);
    QFETCH(bool, danger);
    ScriptedService service;
    DamageFixture f(service.server.url(u"/api"_s));
    // Without a warehouse the submit would first ask for one, and that question would upset the
    // count of confirmations below.
    f.chooseWarehouse(2);
    // Two scans of one product and one of another give 2 lines and 2 + 1 = 3 units, the "2 项" and
    // "合计 3" of the question.
    f.scan(u"6901000000011"_s);
    f.scan(u"6901000000011"_s);
    f.scan(u"6901000000028"_s);
    f.state->setType(type);
    f.state->setReason(reason);
    f.host.confirmAnswers = {false};
    f.submit();

    if (!refusal.isEmpty()) {
        QVERIFY(f.host.confirms.isEmpty());
        QCOMPARE(f.host.lastToast(), refusal);
    } else {
        QCOMPARE(f.host.confirms.size(), 1);
        const ConfirmRequest& question = f.host.confirms.first();
        const QString label = f.state->type().label;
        QCOMPARE(question.title, u"确认提交"_s + label + u"？"_s);
        QCOMPARE(question.message,
                 u"共 2 项、合计 3。提交后"_s + (danger ? u"扣减"_s : u"增加"_s) + u"库存，不可撤销。"_s);
        QCOMPARE(question.danger, danger);
    }
    // A refusal and a "no" end alike: the lines stay, no request is made and the state is free for
    // another try.
    QCOMPARE(f.state->lines().size(), 2);
    QCOMPARE(service.server.requestCount("POST", kAdjustsPath), 0);
    QVERIFY(!f.state->busy());
}

void TestDamageOutState::nothingIsAskedWithoutLines() {
    ScriptedService service;
    DamageFixture f(service.server.url(u"/api"_s));
    f.chooseWarehouse(2);
    // The reason and the warehouse are filled in so that the missing lines are the only ground for
    // refusal.
    f.state->setReason(u"破损"_s);
    f.submit();
    QVERIFY(f.host.confirms.isEmpty());
    QCOMPARE(f.host.lastToast(), u"请先扫码添加货品"_s);
}

// Without a warehouse the clerk is asked to choose one; turning it down sends nothing.
void TestDamageOutState::nothingIsSentWithoutAWarehouse() {
    ScriptedService service;
    DamageFixture f(service.server.url(u"/api"_s));
    f.scan(u"6901000000011"_s);
    f.state->setReason(u"破损"_s);
    f.host.confirmAnswers = {false};
    f.submit();
    // Exactly one question, the one about the warehouse: the submit stops there and does not go on
    // to its own confirmation.
    QCOMPARE(f.host.confirms.size(), 1);
    QCOMPARE(f.host.confirms.first().title, u"请先选择仓库"_s);
    QCOMPARE(service.server.requestCount("POST", kAdjustsPath), 0);
    QCOMPARE(f.state->lines().size(), 1);
    QVERIFY(!f.state->busy());
}

// Against the development service: the document is created, confirmed, and
// the stock goes down by the quantity entered.
void TestDamageOutState::createsAndConfirmsOnline() {
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    DamageFixture f(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(f.api));
    const StockedProduct product = stockedProduct(f.api);
    QVERIFY(product.id > 0);
    // Read before the submit, because the check at the end is relative: two scans make a quantity
    // of 2, so the stock must end at this value less 2.
    const double before = stockOf(f.api, product.id);
    f.chooseWarehouse(1);
    f.scan(product.barcode);
    f.scan(product.barcode);
    QCOMPARE(f.state->lines().size(), 1);
    f.state->setReason(u"  搬运破损 "_s);
    f.host.confirmAnswers = {true};
    f.submit();

    // The document number between the two parts is given by the service, so only the start and the
    // end of the text are compared.
    QVERIFY2(f.host.lastToast().startsWith(u"报损已完成（BS"_s), qPrintable(f.host.lastToast()));
    QVERIFY(f.host.lastToast().endsWith(u"），库存已更新"_s));
    QVERIFY(f.state->lines().isEmpty());
    QVERIFY(f.state->reason().isEmpty());
    QVERIFY(f.state->scanMessage().isEmpty());
    QCOMPARE(f.state->type().code, u"damage"_s);
    QCOMPARE(stockOf(f.api, product.id), before - 2);
    // Both requests were answered, so nothing may be left to send later; a leftover entry could
    // book the stock a second time.
    QVERIFY(f.queueRows().isEmpty());
    QVERIFY(!f.state->busy());
}

// The service refuses to book more than the warehouse holds: the document
// stays created, the clerk is told why, and the lines stay for another try.
void TestDamageOutState::aConfirmationOverStockIsRefusedAndTheLinesStay() {
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    DamageFixture f(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(f.api));
    const StockedProduct product = stockedProduct(f.api);
    QVERIFY(product.id > 0);
    f.chooseWarehouse(1);
    f.scan(product.barcode);
    // More than the whole stock by 1000, so the confirmation must fail whatever product was found:
    // with 5 in stock the line asks for 1005.
    f.host.quantityAnswers = {product.stock + 1000};
    awaitTask(f.state->editLine(0));
    f.state->setReason(u"报废"_s);
    f.host.confirmAnswers = {true};
    f.submit();

    QVERIFY2(f.host.lastToast().startsWith(u"单据已建但确认失败："_s), qPrintable(f.host.lastToast()));
    QVERIFY2(f.host.lastToast().contains(u"库存不足"_s), qPrintable(f.host.lastToast()));
    QCOMPARE(f.host.toasts.last().first, ToastKind::error);
    QCOMPARE(f.state->lines().size(), 1);
    QCOMPARE(f.state->reason(), u"报废"_s);
    // The creation alone must not move stock; only a confirmation that succeeds does.
    QCOMPARE(stockOf(f.api, product.id), product.stock);
    // A refusal is an answer from the service, unlike a lost connection, so it is shown to the
    // clerk and not queued for a retry.
    QVERIFY(f.queueRows().isEmpty());
}

// The reference is "ADJUST-NEW-" followed by the trimmed reason, so a gift without a reason ends
// in the bare dash.
void TestDamageOutState::aCreationWithoutNetworkIsQueued_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("refNo");
    QTest::addColumn<QString>("toast");
    QTest::newRow("damage") << u"damage"_s << u" 破损 "_s << u"ADJUST-NEW-破损"_s
                            << u"当前无网络，报损已离线保存，联网后自动提交"_s;
    QTest::newRow("gift without reason")
        << u"gift"_s << QString() << u"ADJUST-NEW-"_s << u"当前无网络，赠品入库已离线保存，联网后自动提交"_s;
}

void TestDamageOutState::aCreationWithoutNetworkIsQueued() {
    QFETCH(QString, type);
    QFETCH(QString, reason);
    QFETCH(QString, refNo);
    QFETCH(QString, toast);
    ScriptedService service;
    DamageFixture f(service.server.url(u"/api"_s));
    f.chooseWarehouse(2);
    f.scan(u"6901000000011"_s);
    f.scan(u"6901000000011"_s);
    f.state->setType(type);
    f.state->setReason(reason);
    // Switched only after the scans, which still need the service to resolve their codes. From
    // here on the connection is refused.
    f.api.setBaseUrl(u"http://127.0.0.1:9/api"_s);
    f.host.confirmAnswers = {true};
    f.submit();

    QCOMPARE(f.host.lastToast(), toast);
    // Once it is queued the entry is cleared, so the clerk does not submit the same goods again;
    // the chosen type stays.
    QVERIFY(f.state->lines().isEmpty());
    QVERIFY(f.state->reason().isEmpty());
    QCOMPARE(f.state->type().code, type);
    const auto rows = f.queueRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().kind, u"adjust_create"_s);
    QCOMPARE(rows.first().action, u"create_and_confirm"_s);
    QCOMPARE(rows.first().endpoint, u"/pda/adjusts"_s);
    QCOMPARE(rows.first().refNo, refNo);
    // The payload has to be complete by itself, as it is sent later, when the lines on the screen
    // are gone.
    const Json payload = Json::parse(rows.first().payload.toStdString());
    QCOMPARE(payload["warehouse_id"].get<qint64>(), 2);
    QCOMPARE(QString::fromStdString(payload["adjust_type"].get<std::string>()), type);
    QCOMPARE(QString::fromStdString(payload["reason"].get<std::string>()), reason.trimmed());
    QCOMPARE(payload["items"].size(), size_t(1));
    QCOMPARE(jsonId(payload["items"][0]["product_id"]), 1);
    // The two scans travel as one item with quantity 2, not as two items.
    QCOMPARE(jsonDouble(payload["items"][0]["quantity"]), 2.0);
    QCOMPARE(jsonDouble(payload["items"][0]["cost_price"]), 2.5);
}

// The document was made; its confirmation could not be sent. What is kept is
// the confirmation of that document, never a second creation.
void TestDamageOutState::aConfirmationWithoutNetworkQueuesTheConfirmationOfThatDocument() {
    ScriptedService service;
    service.server.script("POST", kAdjustsPath,
                          ScriptedAnswer::json(201, R"({"data":{"id":31,"status":"draft"}})"));
    // Twice: Qt sends a request again once when its connection closes unanswered.
    const ScriptedAnswer dropped = ScriptedAnswer::json(200, "{}").droppedAfter(0);
    service.server.script("POST", kConfirmPath, QList{dropped, dropped});
    DamageFixture f(service.server.url(u"/api"_s));
    f.chooseWarehouse(2);
    f.scan(u"6901000000011"_s);
    f.state->setReason(u"破损"_s);
    f.host.confirmAnswers = {true};
    f.submit();

    QCOMPARE(f.host.lastToast(), u"当前无网络，单据已建（待确认），联网后自动扣减库存"_s);
    QVERIFY(f.state->lines().isEmpty());
    // The creation was answered, so it must go out once only; a second one would leave two
    // documents for the same goods.
    QCOMPARE(service.server.requestCount("POST", kAdjustsPath), 1);
    const auto rows = f.queueRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().kind, u"adjust"_s);
    QCOMPARE(rows.first().action, u"confirm"_s);
    // The entry carries the id from the creation's answer, so a later flush confirms document 31
    // and needs nothing else from the screen.
    QCOMPARE(rows.first().endpoint, u"/pda/adjusts/31/confirm"_s);
    QCOMPARE(rows.first().refNo, u"ADJUST-31"_s);
}

void TestDamageOutState::aCreationAnsweredWithoutIdSaysSo() {
    ScriptedService service;
    service.server.script("POST", kAdjustsPath, ScriptedAnswer::json(201, R"({"data":{"status":"draft"}})"));
    DamageFixture f(service.server.url(u"/api"_s));
    f.chooseWarehouse(2);
    f.scan(u"6901000000011"_s);
    f.state->setReason(u"破损"_s);
    f.host.confirmAnswers = {true};
    f.submit();

    QCOMPARE(f.host.lastToast(), u"报损单已建但未取到单号，请到单据中心确认"_s);
    QCOMPARE(f.host.toasts.last().first, ToastKind::warning);
    // A missing id must not be read as 0 and used in a confirmation. The document does exist, so
    // the lines are cleared and nothing is queued.
    QCOMPARE(service.server.requestCount("POST", "/api/pda/adjusts/0/confirm"), 0);
    QVERIFY(f.state->lines().isEmpty());
    QVERIFY(f.queueRows().isEmpty());
}

// The service booked the document and the answer never came: the clerk is
// told plainly to check the documents centre, and nothing is booked twice.
void TestDamageOutState::aCreationWhoseAnswerWasLostIsLeftForTheClerkToCheck() {
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    DamageFixture f(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(f.api));
    const StockedProduct product = stockedProduct(f.api);
    QVERIFY(product.id > 0);
    f.chooseWarehouse(1);
    f.scan(product.barcode);
    f.state->setReason(u"丢失-应答中断"_s);
    // Armed after the sign-in and the scan, and only for POST on this path. The count of 2 also
    // covers the one time Qt itself sends a request again when its connection closes unanswered.
    armFault(
        devserver,
        Json{{"path", "/api/pda/adjusts"}, {"method", "POST"}, {"action", "apply_then_drop"}, {"count", 2}});
    // The first answer agrees to the submit, the second acknowledges the notice that the outcome
    // is unknown.
    f.host.confirmAnswers = {true, true};
    f.submit();

    QCOMPARE(f.host.confirms.size(), 2);
    const ConfirmRequest& notice = f.host.confirms.last();
    QCOMPARE(notice.message, u"网络中断，无法确认报损是否已提交，请联网后到单据中心核对，勿重复提交"_s);
    // An empty cancel label marks it as a notice, not a choice: there is nothing here to turn
    // down.
    QVERIFY(notice.cancelLabel.isEmpty());
    QVERIFY(f.state->lines().isEmpty());
    // Kept only to be given up: a flush never sends it again.
    awaitTask(f.stores->offlineQueue().flush(), 60000);
    // The entry ends as failed instead of waiting, so it stays on record without being sent.
    QCOMPARE(f.stores->offlineQueue().failedCount(), 1);
    PdaApi pda(f.api);
    const ApiResult<PdaApi::Rows> adjusts = awaitTask(pda.adjustList(1));
    // Each match adds 1, since the comparison yields a bool. The reason text is particular to this
    // test, so other documents of the service do not count.
    int booked = 0;
    for (const Json& row : adjusts.data())
        booked += jsonText(jsonAt(row, "reason")) == u"丢失-应答中断"_s;
    // Counted after the flush, so this covers both the lost answer and the queue: the document
    // exists once.
    QCOMPARE(booked, 1);
}

TALLYPORT_TEST(TestDamageOutState)
#include "test_damage_out_state.moc"

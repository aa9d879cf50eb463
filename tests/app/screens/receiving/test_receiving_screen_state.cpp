/*
 * Tests the state behind the receiving list without its widgets: loading both lists, opening
 * receipts and creating them. A scripted HTTP server answers, except in the last test, which runs
 * a development server. The fixture builds the state on first use, so a test scripts answers and
 * chooses a warehouse before it calls screen(). Confirmations, toasts and opened pages are
 * recorded by the host, and the tests compare those records with the requests the server saw.
 * Actions are coroutines, usually awaited to the end, so counts can be read straight afterwards.
 */
#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "screens/receiving/receiving_screen_state.h"
#include "state/current_warehouse.h"
#include "toolkit/page.h"
#include "util/json_num.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
constexpr auto kSourcesPath = "/api/pda/receipts/pending-sources";
constexpr auto kReceiptsPath = "/api/pda/receipts";

// The first arrival has a warehouse and an amount, the second has neither.
const QByteArray kSources = R"({"data":{"items":[
    {"source_type":"purchase","source_id":11,"source_no":"CG-11","warehouse_id":5,"total_amount":99.5},
    {"source_type":"transfer","source_id":12,"source_no":"DB-12"}]}})";
// The empty object is a receipt with every field missing; tests use it as row 1 for the fallback
// texts and for a receipt without an id.
const QByteArray kReceipts = R"({"data":{"items":[
    {"id":21,"receipt_no":"YS-21","status":"receiving","item_count":3,"total_amount":128.5,
     "created_at":"2024-05-01 10:20:00","source_no":"CG-9"},
    {}],"current_page":1,"last_page":1,"total":2}})";

// The receiving list's state over the root's real stores; its receipt pages
// are trivial ones, and the ids they were made for are kept.
struct ReceivingFixture : ScreenScopeFixture {
    explicit ReceivingFixture(const QString& baseUrl)
        : ScreenScopeFixture(baseUrl) {}
    // Members are destroyed in reverse order, so opened would go before state, whose callback
    // writes to it. Resetting here ends the state while the whole fixture still stands.
    ~ReceivingFixture() { state.reset(); }

    // Made on demand so a test can script the server and the warehouse first.
    ReceivingScreenState& screen() {
        // Later calls return the same object, so warehouse choices and scripts meant for its first
        // load must come before the first call.
        if (!state)
            state = std::make_unique<ReceivingScreenState>(scope, host, [this](qint64 id) {
                opened << id;
                return PageFactory([] { return std::make_unique<Page>(); });
            });
        return *state;
    }
    // A failing QVERIFY leaves only this helper: the failure is recorded, but the calling test
    // runs on.
    void chooseWarehouse(qint64 id) {
        QVERIFY(awaitTask(stores->currentWarehouse().choose(Warehouse{id, u"主仓"_s, {}})));
    }

    std::unique_ptr<ReceivingScreenState> state;
    QList<qint64> opened;
};

// One answer per list, also for tests that load more than once.
void scriptLists(ScriptedHttpServer& server) {
    server.script("GET", kSourcesPath, ScriptedAnswer::json(200, kSources));
    server.script("GET", kReceiptsPath, ScriptedAnswer::json(200, kReceipts));
}

// One load of the screen counts as 2, one request for each list, so two loads give 4.
int listLoads(const ScriptedHttpServer& server) {
    return server.requestCount("GET", kSourcesPath) + server.requestCount("GET", kReceiptsPath);
}

// Tests compare these byte for byte, so the order of the JSON keys matters as well as their
// values.
QList<QByteArray> postedBodies(const ScriptedHttpServer& server) {
    QList<QByteArray> bodies;
    for (const auto& request : server.requests("POST", kReceiptsPath))
        bodies << request.body;
    return bodies;
}

PendingSource sourceOf(const char* text) {
    return PendingSource::fromJson(Json::parse(text));
}
} // namespace

class TestReceivingScreenState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bothListsLoadInTheCurrentWarehouseOrInAll_data();
    void bothListsLoadInTheCurrentWarehouseOrInAll();
    void aFailedListSaysWhyWhileTheOtherShowsItsRows_data();
    void aFailedListSaysWhyWhileTheOtherShowsItsRows();
    void switchingTabsSendsNothing();
    void sourceTypesHaveTheirLabelAndIcon_data();
    void sourceTypesHaveTheirLabelAndIcon();
    void aSourceShowsItsAmountOnlyAboveZero_data();
    void aSourceShowsItsAmountOnlyAboveZero();
    void receiptsShowTheDateOfTheirCreation();
    void aReceiptOpensAndBothListsLoadWhenItCloses();
    void aReceiptIsCreatedFromASourceInItsWarehouse_data();
    void aReceiptIsCreatedFromASourceInItsWarehouse();
    void aBlankReceiptNeedsTheCurrentWarehouse();
    void aSecondTapWhileCreatingIsIgnored();
    void aFailedCreationSaysWhy_data();
    void aFailedCreationSaysWhy();
    void aClosedScreenOpensNothing();
    void aReceiptMadeFromAnArrivalLeavesThePendingList();
};

void TestReceivingScreenState::bothListsLoadInTheCurrentWarehouseOrInAll_data() {
    QTest::addColumn<qint64>("chosen");
    QTest::addColumn<bool>("countTask");
    QTest::addColumn<QByteArray>("filter");
    // An empty filter means the requests must not mention a warehouse at all.
    QTest::newRow("no warehouse") << qint64(0) << false << QByteArray();
    QTest::newRow("chosen") << qint64(4) << false << QByteArray("warehouse_id=4");
    // The count task's warehouse (3) holds the current one over the choice.
    QTest::newRow("count task") << qint64(4) << true << QByteArray("warehouse_id=3");
}

void TestReceivingScreenState::bothListsLoadInTheCurrentWarehouseOrInAll() {
    QFETCH(qint64, chosen);
    QFETCH(bool, countTask);
    QFETCH(QByteArray, filter);
    ScriptedHttpServer server;
    scriptLists(server);
    ReceivingFixture f(server.url(u"/api"_s));
    // Zero stands for no choice: the store is left untouched rather than given a warehouse with id
    // 0.
    if (chosen)
        f.chooseWarehouse(chosen);
    if (countTask) {
        // The answers must be in place before start() is awaited. The task is in warehouse 3 while
        // 4 was chosen just before, so the two can be told apart in the requests.
        RootStoresFixture::scriptCountTask(server);
        QVERIFY(awaitTask(f.stores->stocktake().start(7, u"月末盘点"_s, 3, u"门店仓"_s)));
    }
    ReceivingScreenState& screen = f.screen();
    // Both lists count as loading before load() is first called, so a new screen does not look
    // empty. Building the state sends no list request; aClosedScreenOpensNothing() counts none.
    QVERIFY(screen.sources().loading());
    QVERIFY(screen.receipts().loading());
    QCOMPARE(screen.tab(), ReceivingScreenState::Tab::pending);

    awaitTask(screen.load());
    QVERIFY(!screen.sources().loading());
    QVERIFY(!screen.receipts().loading());
    QCOMPARE(screen.sources().rowCount(), 2);
    QCOMPARE(screen.receipts().rowCount(), 2);
    const auto sources = server.requests("GET", kSourcesPath);
    const auto receipts = server.requests("GET", kReceiptsPath);
    QCOMPARE(sources.size(), 1);
    QCOMPARE(receipts.size(), 1);
    // Both requests go through the same check, so the two lists cannot end up filtered by
    // different warehouses.
    for (const auto& request : {sources.first(), receipts.first()}) {
        // Looks for the parameter name alone, so sending warehouse_id=0 or an empty value would
        // fail too.
        if (filter.isEmpty())
            QVERIFY2(!request.target.contains("warehouse_id"), request.target.constData());
        else
            QVERIFY2(request.target.contains(filter), request.target.constData());
    }
    QVERIFY(receipts.first().target.contains("page=1"));
    // Rows say what their cards show.
    QCOMPARE(screen.sources().index(0).data(Qt::AccessibleTextRole).toString(),
             u"CG-11  采购到货 · 金额 99.50"_s);
    // Traced from kReceipts: status receiving becomes 验收中, item_count 3 becomes 3 项, 128.5 gets
    // two decimals, and created_at loses its time.
    QCOMPARE(screen.receipts().index(0).data(Qt::AccessibleTextRole).toString(),
             u"YS-21  验收中  3 项  ¥128.50  2024-05-01  来源：CG-9"_s);
}

void TestReceivingScreenState::aFailedListSaysWhyWhileTheOtherShowsItsRows_data() {
    QTest::addColumn<bool>("sourcesFail");
    QTest::addColumn<bool>("receiptsFail");
    // The case where neither fails is covered by the test above.
    QTest::newRow("sources") << true << false;
    QTest::newRow("receipts") << false << true;
    QTest::newRow("both") << true << true;
}

void TestReceivingScreenState::aFailedListSaysWhyWhileTheOtherShowsItsRows() {
    QFETCH(bool, sourcesFail);
    QFETCH(bool, receiptsFail);
    ScriptedHttpServer server;
    const ScriptedAnswer broken = ScriptedAnswer::json(403, R"({"message":"无权查看该仓库"})");
    // The row decides only the first answer. The second is good in each case, so the retry at the
    // end can recover.
    server.script(
        "GET", kSourcesPath,
        {sourcesFail ? broken : ScriptedAnswer::json(200, kSources), ScriptedAnswer::json(200, kSources)});
    server.script(
        "GET", kReceiptsPath,
        {receiptsFail ? broken : ScriptedAnswer::json(200, kReceipts), ScriptedAnswer::json(200, kReceipts)});
    ReceivingFixture f(server.url(u"/api"_s));
    ReceivingScreenState& screen = f.screen();
    awaitTask(screen.load());

    // A failed list says why instead of claiming to be empty; the other keeps its rows.
    QCOMPARE(screen.sources().error().has_value(), sourcesFail);
    QCOMPARE(screen.receipts().error().has_value(), receiptsFail);
    if (sourcesFail)
        QCOMPARE(*screen.sources().error(), u"无权查看该仓库"_s);
    else
        QCOMPARE(screen.sources().rowCount(), 2);
    // Each list is checked on its own flag, so an error that spilled over into the other list
    // would show up here.
    if (receiptsFail)
        QCOMPARE(*screen.receipts().error(), u"无权查看该仓库"_s);
    else
        QCOMPARE(screen.receipts().rowCount(), 2);
    // A failed load is told in the list itself and not with a toast as well.
    QVERIFY(f.host.toasts.isEmpty());

    // Retrying loads both again.
    awaitTask(screen.load());
    QVERIFY(!screen.sources().error());
    QVERIFY(!screen.receipts().error());
    QCOMPARE(screen.sources().rowCount(), 2);
    QCOMPARE(screen.receipts().rowCount(), 2);
    // Two loads of two lists: the retry also asks again for a list that had not failed.
    QCOMPARE(listLoads(server), 4);
}

void TestReceivingScreenState::switchingTabsSendsNothing() {
    ScriptedHttpServer server;
    scriptLists(server);
    ReceivingFixture f(server.url(u"/api"_s));
    ReceivingScreenState& screen = f.screen();
    awaitTask(screen.load());
    // Read after the load has ended, so a higher count later would come from the tabs.
    const int requests = server.requestCount();
    QSignalSpy changes(&screen, &ReceivingScreenState::changed);

    screen.setTab(ReceivingScreenState::Tab::receipts);
    QCOMPARE(screen.tab(), ReceivingScreenState::Tab::receipts);
    screen.setTab(ReceivingScreenState::Tab::pending);
    QCOMPARE(screen.tab(), ReceivingScreenState::Tab::pending);
    // One signal for each of the two switches.
    QCOMPARE(changes.size(), 2);
    // Lets pending events run, so a request queued by a switch would have a chance to go out
    // before the count is compared.
    QTest::qWait(0);
    QCOMPARE(server.requestCount(), requests);

    // The tab stays through a reload.
    screen.setTab(ReceivingScreenState::Tab::receipts);
    awaitTask(screen.load());
    QCOMPARE(screen.tab(), ReceivingScreenState::Tab::receipts);
}

void TestReceivingScreenState::sourceTypesHaveTheirLabelAndIcon_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("icon");
    QTest::newRow("purchase") << u"purchase"_s << u"采购到货"_s << u"shopping_cart"_s;
    QTest::newRow("transfer") << u"transfer"_s << u"调拨到货"_s << u"swap_horiz"_s;
    QTest::newRow("cloud") << u"cloud"_s << u"云市场到货"_s << u"cloud"_s;
    // Whatever is not exactly one of the three types above gets 其他 and the inbox icon, so a type
    // the app does not know still has a readable card.
    QTest::newRow("unknown") << u"return"_s << u"其他"_s << u"inbox"_s;
    QTest::newRow("case matters") << u"Purchase"_s << u"其他"_s << u"inbox"_s;
    QTest::newRow("none") << QString() << u"其他"_s << u"inbox"_s;
}

void TestReceivingScreenState::sourceTypesHaveTheirLabelAndIcon() {
    QFETCH(QString, type);
    QFETCH(QString, label);
    QFETCH(QString, icon);
    const SourceTypeLook look = sourceTypeLook(type);
    QCOMPARE(look.label, label);
    QCOMPARE(look.icon, icon);
}

void TestReceivingScreenState::aSourceShowsItsAmountOnlyAboveZero_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("line");
    // A missing, zero, null or negative amount leaves the type label alone, without the separator.
    QTest::newRow("none") << uR"({"source_type":"cloud"})"_s << u"云市场到货"_s;
    QTest::newRow("zero") << uR"({"source_type":"purchase","total_amount":0})"_s << u"采购到货"_s;
    QTest::newRow("null") << uR"({"source_type":"purchase","total_amount":null})"_s << u"采购到货"_s;
    QTest::newRow("negative") << uR"({"source_type":"purchase","total_amount":-3})"_s << u"采购到货"_s;
    QTest::newRow("99.5") << uR"({"source_type":"transfer","total_amount":99.5})"_s
                          << u"调拨到货 · 金额 99.50"_s;
    // An amount sent as a string is read as a number: "1234.5" becomes 1,234.50, with a thousands
    // separator. The missing type falls back to 其他.
    QTest::newRow("as text") << uR"({"total_amount":"1234.5"})"_s << u"其他 · 金额 1,234.50"_s;
}

void TestReceivingScreenState::aSourceShowsItsAmountOnlyAboveZero() {
    QFETCH(QString, source);
    QFETCH(QString, line);
    QCOMPARE(pendingSourceLine(PendingSource::fromJson(Json::parse(source.toStdString()))), line);
}

void TestReceivingScreenState::receiptsShowTheDateOfTheirCreation() {
    ScriptedHttpServer server;
    scriptLists(server);
    ReceivingFixture f(server.url(u"/api"_s));
    awaitTask(f.screen().load());
    const ReceiptSummary& full = f.screen().receipts().at(0);
    // Cut from "2024-05-01 10:20:00"; the card has no use for the time.
    QCOMPARE(full.createdDate, u"2024-05-01"_s);
    QCOMPARE(receiptItemsText(full), u"3 项"_s);
    // Nothing at all: no date, no source line, the number as a dash.
    const ReceiptSummary& bare = f.screen().receipts().at(1);
    QCOMPARE(bare.createdDate, QString());
    QCOMPARE(receiptItemsText(bare), u"0 项"_s);
    // The status is left out as well, while the item count and the amount fall back to zero
    // instead of disappearing.
    QCOMPARE(f.screen().receipts().index(1).data(Qt::AccessibleTextRole).toString(), u"-  0 项  ¥0.00"_s);
}

void TestReceivingScreenState::aReceiptOpensAndBothListsLoadWhenItCloses() {
    ScriptedHttpServer server;
    scriptLists(server);
    ReceivingFixture f(server.url(u"/api"_s));
    ReceivingScreenState& screen = f.screen();
    awaitTask(screen.load());

    // A receipt without an id opens nothing.
    awaitTask(screen.openReceipt(screen.receipts().at(1).id));
    QCOMPARE(f.host.pagesOpened, 0);
    // Still the 2 requests of the first load: where no page opened, nothing is reloaded.
    QCOMPARE(listLoads(server), 2);

    awaitTask(screen.openReceipt(screen.receipts().at(0).id));
    QCOMPARE(f.host.pagesOpened, 1);
    QCOMPARE(f.opened, QList<qint64>{21});
    // Read without waiting, so openReceipt() must not end before the page has closed and both
    // lists have loaded again.
    QCOMPARE(server.requestCount("GET", kSourcesPath), 2);
    QCOMPARE(server.requestCount("GET", kReceiptsPath), 2);
}

void TestReceivingScreenState::aReceiptIsCreatedFromASourceInItsWarehouse_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint64>("current");
    QTest::addColumn<bool>("pickWarehouse");
    QTest::addColumn<QByteArray>("body");
    // The arrival belongs to warehouse 5 while 4 is current: its own warehouse wins.
    QTest::newRow("its own warehouse")
        << uR"({"source_type":"purchase","source_id":11,"warehouse_id":5})"_s << qint64(4) << false
        << QByteArray(R"({"warehouse_id":5,"source_type":"purchase","source_id":11})");
    QTest::newRow("its own, none current")
        << uR"({"source_type":"cloud","source_id":13,"warehouse_id":5})"_s << qint64(0) << false
        << QByteArray(R"({"warehouse_id":5,"source_type":"cloud","source_id":13})");
    // The arrival names no warehouse, so the current one, 4, is used without asking.
    QTest::newRow("the current one") << uR"({"source_type":"transfer","source_id":12})"_s << qint64(4)
                                     << false
                                     << QByteArray(
                                            R"({"warehouse_id":4,"source_type":"transfer","source_id":12})");
    // The two missing fields are treated differently: the type is sent as an empty string, but the
    // id is left out of the body.
    QTest::newRow("no type, no id") << uR"({"warehouse_id":5})"_s << qint64(0) << false
                                    << QByteArray(R"({"warehouse_id":5,"source_type":""})");
    // Without either the clerk is asked for the warehouse, which becomes the current one.
    QTest::newRow("chosen on the sheet")
        << uR"({"source_type":"transfer","source_id":12})"_s << qint64(0) << true
        << QByteArray(R"({"warehouse_id":8,"source_type":"transfer","source_id":12})");
}

void TestReceivingScreenState::aReceiptIsCreatedFromASourceInItsWarehouse() {
    QFETCH(QString, source);
    QFETCH(qint64, current);
    QFETCH(bool, pickWarehouse);
    QFETCH(QByteArray, body);
    ScriptedHttpServer server;
    scriptLists(server);
    server.script("POST", kReceiptsPath, ScriptedAnswer::json(201, R"({"data":{"id":31,"status":"draft"}})"));
    // The only warehouse on offer, so the 8 in the last row's body can come from nowhere but the
    // sheet.
    server.script("GET", "/api/warehouses",
                  ScriptedAnswer::json(200, R"({"data":[{"id":8,"name":"门店仓","code":"WH-8"}]})"));
    ReceivingFixture f(server.url(u"/api"_s));
    if (current)
        f.chooseWarehouse(current);
    // Set for each row: agree to choose, then take the first warehouse. Rows that know their
    // warehouse must not ask, which the count of confirms checks.
    f.host.confirmAnswers = {true};
    f.host.choiceAnswers = {0};
    ReceivingScreenState& screen = f.screen();
    awaitTask(screen.load());

    awaitTask(screen.createFromSource(PendingSource::fromJson(Json::parse(source.toStdString()))));
    QCOMPARE(f.host.confirms.size(), pickWarehouse ? 1 : 0);
    if (pickWarehouse) {
        QCOMPARE(f.host.confirms.first().title, u"请先选择仓库"_s);
        // The choice outlives this receipt: it is now the current warehouse for the rest of the
        // app's stores.
        QCOMPARE(f.stores->currentWarehouse().current()->id, qint64(8));
    }
    // Exactly one body, so a creation that had to ask for the warehouse still posts once.
    QCOMPARE(postedBodies(server), QList<QByteArray>{body});
    QVERIFY2(f.host.toasts.isEmpty(), qPrintable(f.host.lastToast()));
    QVERIFY(!screen.creating());
    // The new receipt opens; once it closes both lists load again.
    QCOMPARE(f.opened, QList<qint64>{31});
    QCOMPARE(server.requestCount("GET", kSourcesPath), 2);
    QCOMPARE(server.requestCount("GET", kReceiptsPath), 2);
}

void TestReceivingScreenState::aBlankReceiptNeedsTheCurrentWarehouse() {
    ScriptedHttpServer server;
    server.script("POST", kReceiptsPath, ScriptedAnswer::json(201, R"({"data":{"id":32}})"));
    // No confirm answer is set in this test, and the host treats that as the clerk declining.
    ReceivingFixture f(server.url(u"/api"_s));
    ReceivingScreenState& screen = f.screen();

    // No warehouse and the clerk turns the sheet down: nothing is made.
    awaitTask(screen.createBlank());
    QCOMPARE(f.host.confirms.size(), 1);
    QCOMPARE(f.host.confirms.first().title, u"请先选择仓库"_s);
    QVERIFY(postedBodies(server).isEmpty());
    QVERIFY(!screen.creating());
    // A source without a warehouse of its own asks the same.
    awaitTask(screen.createFromSource(sourceOf(R"({"source_type":"purchase","source_id":11})")));
    QCOMPARE(f.host.confirms.size(), 2);
    QVERIFY(postedBodies(server).isEmpty());

    f.chooseWarehouse(4);
    awaitTask(screen.createBlank());
    // Still 2: with a current warehouse the sheet does not come up again.
    QCOMPARE(f.host.confirms.size(), 2);
    // A blank receipt is sent with the type "other" and no source_id key.
    QCOMPARE(postedBodies(server), QList<QByteArray>{R"({"warehouse_id":4,"source_type":"other"})"});
    QCOMPARE(f.opened, QList<qint64>{32});
}

void TestReceivingScreenState::aSecondTapWhileCreatingIsIgnored() {
    ScriptedHttpServer server;
    scriptLists(server);
    // The delay keeps the first creation under way while the other two taps are made.
    server.script("POST", kReceiptsPath, ScriptedAnswer::json(201, R"({"data":{"id":31}})").after(300ms));
    ReceivingFixture f(server.url(u"/api"_s));
    // With a warehouse chosen, createBlank() below can only be held back by the running creation,
    // not by the question for a warehouse.
    f.chooseWarehouse(4);
    ReceivingScreenState& screen = f.screen();
    const PendingSource source = sourceOf(R"({"source_type":"purchase","source_id":11,"warehouse_id":5})");
    QSignalSpy changes(&screen, &ReceivingScreenState::changed);

    bool firstDone = false;
    // Parameters, not captures: a coroutine frame keeps its parameters, not the lambda.
    auto first = [](ReceivingScreenState* state, PendingSource tapped, bool* done) -> QCoro::Task<void> {
        co_await state->createFromSource(std::move(tapped));
        *done = true;
    }(&screen, source, &firstDone);
    // A QCoro task runs at once up to its first suspension, so the flag is set before the event
    // loop turns. A second tap cannot slip in between.
    QVERIFY(screen.creating());
    QVERIFY(!changes.isEmpty());
    // A second tap on the card and one on the bottom button, while the first is on its way.
    awaitTask(screen.createFromSource(source));
    awaitTask(screen.createBlank());
    // Both later taps have ended while the first still waits for its answer: they are dropped, not
    // queued behind it.
    QVERIFY(!firstDone);
    QTRY_VERIFY(firstDone);
    QVERIFY(!screen.creating());
    // Checked after the first has finished, so a post held back until then would be counted too.
    QCOMPARE(server.requestCount("POST", kReceiptsPath), 1);
    QCOMPARE(f.opened, QList<qint64>{31});
    QVERIFY(f.host.confirms.isEmpty());

    // Once it has ended, the next tap makes another.
    awaitTask(screen.createBlank());
    // Shows that the flag is cleared at the end; left set, it would block creation for as long as
    // the screen lives.
    QCOMPARE(server.requestCount("POST", kReceiptsPath), 2);
}

void TestReceivingScreenState::aFailedCreationSaysWhy_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("toast");
    QTest::newRow("already received")
        << 409 << QByteArray(R"({"message":"该到货单已生成验收单"})") << u"该到货单已生成验收单"_s;
    // The message of the field is shown in place of the general 校验失败, since it tells the clerk
    // what to change.
    QTest::newRow("field error first")
        << 422 << QByteArray(R"({"message":"校验失败","errors":{"warehouse_id":["仓库已停用"]}})")
        << u"仓库已停用"_s;
    // Made, but the answer names no receipt: nothing to open, nothing to say.
    QTest::newRow("no id") << 201 << QByteArray(R"({"data":{"status":"draft"}})") << QString();
}

void TestReceivingScreenState::aFailedCreationSaysWhy() {
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, toast);
    ScriptedHttpServer server;
    scriptLists(server);
    server.script("POST", kReceiptsPath, ScriptedAnswer::json(status, answer));
    ReceivingFixture f(server.url(u"/api"_s));
    ReceivingScreenState& screen = f.screen();
    awaitTask(screen.load());

    awaitTask(
        screen.createFromSource(sourceOf(R"({"source_type":"purchase","source_id":11,"warehouse_id":5})")));
    // An empty expected text stands for no toast at all, not for a toast without words.
    if (toast.isEmpty()) {
        QVERIFY(f.host.toasts.isEmpty());
    } else {
        QCOMPARE(f.host.toasts.size(), 1);
        QCOMPARE(f.host.toasts.first().first, ToastKind::error);
        QCOMPARE(f.host.lastToast(), toast);
    }
    QVERIFY(!screen.creating());
    QCOMPARE(f.host.pagesOpened, 0);
    // The lists stay as they were.
    QCOMPARE(listLoads(server), 2);
    QCOMPARE(screen.sources().rowCount(), 2);
}

void TestReceivingScreenState::aClosedScreenOpensNothing() {
    ScriptedHttpServer server;
    // The delay leaves time to close the screen between the request and its answer.
    server.script("POST", kReceiptsPath, ScriptedAnswer::json(201, R"({"data":{"id":31}})").after(200ms));
    ReceivingFixture f(server.url(u"/api"_s));
    f.chooseWarehouse(4);
    // Kept as a task instead of awaited, so the test can act while the creation is under way.
    auto creating = f.screen().createBlank();
    // Without this wait the screen might be hidden before the request went out, and the test would
    // cover a different case.
    QVERIFY(server.waitForRequests("POST", kReceiptsPath, 1));
    f.host.shown = false;
    awaitTask(std::move(creating));
    QCOMPARE(f.host.pagesOpened, 0);
    QVERIFY(f.opened.isEmpty());
    // No page was opened, so no reload follows; load() is not called in this test either.
    QCOMPARE(listLoads(server), 0);

    // Gone altogether while the answer is on its way: nothing is touched.
    f.host.shown = true;
    auto orphan = f.screen().createBlank();
    // The count runs from the start of the test, so 2 means that the second creation has reached
    // the server.
    QVERIFY(server.waitForRequests("POST", kReceiptsPath, 2));
    // Destroys the state while its coroutine is suspended. On resuming, the coroutine must notice
    // this before it uses a member, and the task must still end or the await below would fail to
    // return normally.
    f.state.reset();
    awaitTask(std::move(orphan));
    QCOMPARE(f.host.pagesOpened, 0);
    QVERIFY(f.host.toasts.isEmpty());
}

void TestReceivingScreenState::aReceiptMadeFromAnArrivalLeavesThePendingList() {
    // Declared before the fixture and so destroyed after it: the server outlives the client that
    // talks to it.
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    ReceivingFixture f(devserver.baseUrl());
    // Must come before the lists are loaded, which happens under this session.
    QVERIFY(testsupport::signInToDevServer(f.api));
    ReceivingScreenState& screen = f.screen();
    awaitTask(screen.load());
    QVERIFY(!screen.sources().error());
    QVERIFY(!screen.receipts().error());
    // Kept as numbers, because the lists load again when the new receipt closes.
    const int sources = screen.sources().rowCount();
    const int receipts = screen.receipts().rowCount();
    QVERIFY(sources > 0);
    // A copy, not a reference: the reload takes this row out of the list, and the arrival is
    // needed again at the end.
    const PendingSource source = screen.sources().at(0);
    QVERIFY(source.sourceId);
    // With a warehouse of its own the arrival is created without the sheet, which nobody would
    // answer here.
    QVERIFY(source.warehouseId);

    awaitTask(screen.createFromSource(source));
    QVERIFY2(f.host.toasts.isEmpty(), qPrintable(f.host.lastToast()));
    QCOMPARE(f.opened.size(), 1);
    // Reloaded after the receipt closed: the arrival has its receipt now.
    QCOMPARE(screen.sources().rowCount(), sources - 1);
    QVERIFY(screen.receipts().paging().total > receipts || screen.receipts().rowCount() > receipts);
    // The new receipt is expected at the top of the list, and its id must be the one the screen
    // opened.
    const ReceiptSummary& newest = screen.receipts().at(0);
    QCOMPARE(newest.id, f.opened.first());
    QCOMPARE(newest.sourceNo, source.sourceNo);

    // The same arrival again: the service refuses, and the clerk hears why.
    awaitTask(screen.createFromSource(source));
    // The first toast of this test, since the list was empty after the first creation.
    QCOMPARE(f.host.toasts.size(), 1);
    QCOMPARE(f.host.toasts.first().first, ToastKind::error);
    // Still the one page from the first creation: a refused receipt opens nothing.
    QCOMPARE(f.opened.size(), 1);
}

TALLYPORT_TEST(TestReceivingScreenState)
#include "test_receiving_screen_state.moc"

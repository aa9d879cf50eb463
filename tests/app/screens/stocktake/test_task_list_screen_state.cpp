/*
 * Tests the logic behind the task list without a window, by calling the state object directly. A
 * scripted host stands in for the user: it hands out prepared answers to choices and confirmations
 * and records questions, toasts and opened pages. Answers have to be queued before the call that
 * needs them, and a question without one counts as declined. awaitTask runs a coroutine to its
 * end, after which the tests compare what the host was asked, what the server received and what
 * the local store holds. Scripted HTTP answers cover failures and timing, while a development
 * server process is used where a created count is read back.
 */
#include "task_list_fixture.h"
#include "test_registry.h"

#include "util/fire_and_forget.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
Json parsed(const char* text) {
    return Json::parse(text);
}

// Goes through fromJson(), so fields left out of the text get the same fallbacks as in a task sent
// by the service.
CountTask taskOf(const char* text) {
    return CountTask::fromJson(parsed(text));
}

// The second warehouse has no id and must not be offered, so index 0, the warehouse with id 3, is
// the only valid choice.
void scriptWarehouses(ScriptedHttpServer& server) {
    server.script(
        "GET", "/api/warehouses",
        ScriptedAnswer::json(200, R"({"data":[{"id":3,"name":"主仓","code":"WH-3"},{"name":"无编号仓"}]})"));
}
} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once for each row.
class TestTaskListScreenState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsTaskObjectsWithTheirFallbacks_data();
    void readsTaskObjectsWithTheirFallbacks();
    void loadsThePendingTasksOrShowsWhyNot();
    void newTasksOfEachModeAreCreatedAndStarted_data();
    void newTasksOfEachModeAreCreatedAndStarted();
    void aNewCountHoldsEveryProductOfTheWarehouse();
    void creationFailuresSayWhy_data();
    void creationFailuresSayWhy();
    void creationEndsQuietlyWhenNothingIsChosen();
    void aSecondCreationWaitsForTheFirst();
    void startingAnotherTaskAsksBeforeReplacingUnsubmittedCounts();
    void theUploadTimerSendsOnlyWhatWaits();
    void uploadingNowSaysWhatTheServiceRefused();
    void signingOutAsksFirst();
    void theSaleTileOnlyExplains();
};

// The rows leave out more and more, to walk down the fallbacks of the name: first name, then check
// number, then code, then a fixed text.
void TestTaskListScreenState::readsTaskObjectsWithTheirFallbacks_data() {
    QTest::addColumn<QString>("task");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("warehouse");
    QTest::addColumn<QString>("date");
    // The id 5.9 is cut to 5, the nested warehouse name wins over the flat one, and the date keeps
    // what stands before the T.
    QTest::newRow("full") << uR"({"id":5.9,"name":"月末盘点","check_no":"PD1","warehouse":{"name":"主仓"},
        "warehouse_name":"旧名","created_at":"2024-05-01T08:30:00Z"})"_s
                          << qint64(5) << u"月末盘点"_s << u"主仓"_s << u"2024-05-01"_s;
    // An id sent as text is read as a number. The time follows a space here and is kept, which
    // shows that the date is cut at the T and not after ten characters.
    QTest::newRow("number and flat warehouse")
        << uR"({"id":"8","check_no":"PD-8","warehouse_name":"门店仓","created_at":"2024-06-02 10:00:00"})"_s
        << qint64(8) << u"PD-8"_s << u"门店仓"_s << u"2024-06-02 10:00:00"_s;
    // A numeric code becomes the text 123, and a missing id is read as 0.
    QTest::newRow("code, numeric name")
        << uR"({"code":123})"_s << qint64(0) << u"123"_s << QString() << QString();
    QTest::newRow("nothing") << u"{}"_s << qint64(0) << u"盘点任务"_s << QString() << QString();
}

void TestTaskListScreenState::readsTaskObjectsWithTheirFallbacks() {
    QFETCH(QString, task);
    QFETCH(qint64, id);
    QFETCH(QString, name);
    QFETCH(QString, warehouse);
    QFETCH(QString, date);
    const CountTask summary = CountTask::fromJson(Json::parse(task.toStdString()));
    QCOMPARE(summary.id, id);
    QCOMPARE(summary.name, name);
    // A missing warehouse and an empty name are treated alike here, as both compare equal to an
    // empty string.
    QCOMPARE(summary.warehouseName.value_or(QString()), warehouse);
    QCOMPARE(summary.createdDate, date);
}

void TestTaskListScreenState::loadsThePendingTasksOrShowsWhyNot() {
    ScriptedHttpServer server;
    // The answers are used in order: the first load gets two tasks, wrapped in a second "data"
    // level, and the next load gets the 500.
    server.script("GET", "/api/stock-counts",
                  {ScriptedAnswer::json(200, R"({"data":{"data":[{"id":1},{"id":2}]}})"),
                   ScriptedAnswer::json(500, R"({"message":"数据库维护中"})")});
    TaskListFixture f(server.url(u"/api"_s));
    TaskListScreenState& list = f.list();
    // The list already counts as loading before load() is called, so a fresh screen has no moment
    // in which it looks empty.
    QVERIFY(list.tasks().loading());
    awaitTask(list.load());
    QVERIFY(!list.tasks().loading());
    QCOMPARE(list.tasks().rowCount(), 2);
    QVERIFY(server.requests().last().target.contains("status=pending"));
    QVERIFY(server.requests().last().target.contains("per_page=50"));

    awaitTask(list.load());
    QVERIFY(list.tasks().error());
    QVERIFY(!list.tasks().error()->isEmpty());
    // The old rows stay in memory; the error view is shown instead.
    QCOMPARE(list.tasks().rowCount(), 2);

    // Starting a task without an id does nothing.
    awaitTask(list.startTask(taskOf(R"({"name":"无编号"})")));
    QCOMPARE(f.host.pagesOpened, 0);
    QVERIFY(!f.stores->stocktake().taskId());
}

void TestTaskListScreenState::newTasksOfEachModeAreCreatedAndStarted_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("countMode");
    QTest::addColumn<bool>("byBatch");
    // The number is the index in the list of modes. Counting by batch is not a count mode of its
    // own: it is created as "open" with the batch flag set.
    QTest::newRow("open") << 0 << u"open"_s << false;
    QTest::newRow("blind") << 1 << u"blind"_s << false;
    QTest::newRow("by batch") << 2 << u"open"_s << true;
}

void TestTaskListScreenState::newTasksOfEachModeAreCreatedAndStarted() {
    QFETCH(int, mode);
    QFETCH(QString, countMode);
    QFETCH(bool, byBatch);
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    TaskListFixture f(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(f.api));
    TaskListScreenState& list = f.list();
    awaitTask(list.load());
    // The development server may have pending counts of its own, so only the growth by one is
    // checked later.
    const int before = list.tasks().rowCount();

    // The answers follow the order of the questions: the first warehouse, then the mode of this
    // row.
    f.host.choiceAnswers = {0, mode};
    // Creation takes several requests and a download, hence the longer time limit.
    awaitTask(list.newTask(), 60000);

    QCOMPARE(f.host.choices.size(), 2);
    QCOMPARE(f.host.choices.at(0).title, u"选择盘点仓库"_s);
    QVERIFY(!f.host.choices.at(0).items.isEmpty());
    const ChoiceRequest& modes = f.host.choices.at(1);
    QCOMPARE(modes.title, u"盘点方式"_s);
    QCOMPARE(modes.items.size(), 3);
    QCOMPARE(modes.items.at(1).detail, u"防\"照着账面填\"。盘完提交后才看到差异。"_s);
    QVERIFY(f.host.toasts.isEmpty());
    QVERIFY(!list.creating());

    // Started into the local store with the chosen warehouse's name, and listed.
    StocktakeSession& store = f.stores->stocktake();
    QVERIFY(store.taskId());
    QCOMPARE(store.warehouseName().value_or(QString()), f.host.choices.at(0).items.at(0).title);
    QVERIFY(store.totalCount() > 0);
    QCOMPARE(f.host.pagesOpened, 1);
    // The test does not call load() again, so newTask() itself has to refresh the list.
    QCOMPARE(list.tasks().rowCount(), before + 1);

    // The mode and the batch flag are read back from the service, to show that the choice reached
    // it and was not just kept locally.
    const ApiResult<Json> task = awaitTask(f.api.get(u"/stock-counts/"_s + QString::number(*store.taskId())));
    const Json& check = jsonAt(jsonAt(task.data(), "data"), "check");
    QCOMPARE(jsonText(jsonAt(check, "count_mode")), countMode);
    QCOMPARE(jsonAt(check, "by_batch").get<bool>(), byBatch);
}

void TestTaskListScreenState::aNewCountHoldsEveryProductOfTheWarehouse() {
    // Regression: only the first answer of "/stock" was read, so a warehouse
    // of more products than one page holds was counted in part, silently.
    testsupport::DevServerProcess devserver({u"--bulk-stock"_s, u"2500"_s});
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    TaskListFixture f(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(f.api));
    // A page of a single item is enough, since only the total from the pagination data is needed.
    // The server holds other products besides the bulk ones, so the exact number has to be asked
    // for.
    const ApiResult<Json> held =
        awaitTask(f.api.get(u"/stock"_s, {{u"warehouse_id"_s, u"1"_s}, {u"per_page"_s, u"1"_s}}));
    const qint64 products = ErpApiClient::extractPagination(held.data()).total;
    // Creation asks for at most 2000 products a page, so more than 2500 cannot fit into one answer
    // and a further page has to be read.
    QVERIFY2(products > 2500, qPrintable(QString::number(products)));

    f.host.choiceAnswers = {0, 1}; // the central warehouse, a blind count
    awaitTask(f.list().newTask(), 120000);
    QCOMPARE(f.host.choices.at(0).items.at(0).title, u"总仓"_s);
    QVERIFY2(f.host.toasts.isEmpty(), qPrintable(f.host.lastToast()));
    QCOMPARE(f.host.pagesOpened, 1);

    // The service's task holds every product, and so does the local list,
    // downloaded over the pages the service splits the lines into.
    StocktakeSession& store = f.stores->stocktake();
    QVERIFY(store.taskId());
    QVERIFY(!store.lastMessage());
    const ApiResult<Json> task = awaitTask(f.api.get(u"/stock-counts/"_s + QString::number(*store.taskId())));
    QCOMPARE(jsonIntOrNull(jsonAt(jsonAt(jsonAt(task.data(), "data"), "summary"), "total_items")),
             std::optional<qint64>(products));
    // QCOMPARE needs both sides to have the same type, hence the cast.
    QCOMPARE(qint64(store.totalCount()), products);
    QVERIFY(awaitTask(store.findByCode(u"BULK-00001"_s)));
    // The last bulk code is present only if the later pages were read too. Written in lower case,
    // it also shows that the lookup ignores case.
    const std::optional<Json> last = awaitTask(store.findByCode(u"bulk-02500"_s));
    QVERIFY(last);
    // A blind count has no book quantity to show.
    QVERIFY(jsonAt(*last, "system_qty").is_null());
}

// A createStatus of 0 marks the rows where creation has to stop before the count is posted, so no
// answer is scripted for that request.
void TestTaskListScreenState::creationFailuresSayWhy_data() {
    QTest::addColumn<QByteArray>("stockBody");
    QTest::addColumn<int>("stockStatus");
    QTest::addColumn<int>("createStatus");
    QTest::addColumn<QByteArray>("createBody");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("toast");
    QTest::newRow("stock unreadable") << QByteArray(R"({"message":"仓库已停用"})") << 403 << 0 << QByteArray()
                                      << int(ToastKind::error) << u"无法读取仓库商品清单："_s;
    QTest::newRow("no stock") << QByteArray(R"({"data":[]})") << 200 << 0 << QByteArray()
                              << int(ToastKind::warning) << u"该仓库还没有任何库存商品，无法发起盘点"_s;
    // The text of the field error has to win over the general message, which would start with
    // "校验失败".
    QTest::newRow("refused with field errors")
        << QByteArray(R"({"data":[{"product_id":1,"quantity":3}]})") << 200 << 422
        << QByteArray(R"({"message":"校验失败","errors":{"items.0.product_id":["商品不存在"]}})")
        << int(ToastKind::error) << u"商品不存在"_s;
    // Every text starts with an empty one, so this row checks the number and kind of the toasts
    // but not their wording.
    QTest::newRow("refused") << QByteArray(R"({"data":[{"product_id":1,"quantity":3}]})") << 200 << 500
                             << QByteArray(R"({"message":"服务器开小差了"})") << int(ToastKind::error)
                             << QString();
}

void TestTaskListScreenState::creationFailuresSayWhy() {
    QFETCH(QByteArray, stockBody);
    QFETCH(int, stockStatus);
    QFETCH(int, createStatus);
    QFETCH(QByteArray, createBody);
    QFETCH(int, kind);
    QFETCH(QString, toast);
    ScriptedHttpServer server;
    scriptWarehouses(server);
    server.script("GET", "/api/stock", ScriptedAnswer::json(stockStatus, stockBody));
    if (createStatus)
        server.script("POST", "/api/stock-counts", ScriptedAnswer::json(createStatus, createBody));
    TaskListFixture f(server.url(u"/api"_s));
    // Picks the warehouse with id 3 and an open count.
    f.host.choiceAnswers = {0, 0};
    awaitTask(f.list().newTask(), 60000);

    QCOMPARE(f.host.toasts.size(), 1);
    QCOMPARE(int(f.host.toasts.first().first), kind);
    QVERIFY2(f.host.lastToast().startsWith(toast), qPrintable(f.host.lastToast()));
    // An expected text that ends in a colon is only the lead, and a reason has to follow it. For
    // the other rows the second half is already true.
    QVERIFY(f.host.lastToast().size() > toast.size() || !toast.endsWith(u'：'));
    QVERIFY(!f.list().creating());
    QCOMPARE(f.host.pagesOpened, 0);
    QVERIFY(!f.stores->stocktake().taskId());
    // Request 0 fetched the warehouses, so the stock request is number 1.
    const auto stockRequest = server.requests().at(1);
    QVERIFY(stockRequest.target.contains("warehouse_id=3"));
    QVERIFY(stockRequest.target.contains("per_page=2000"));
}

void TestTaskListScreenState::creationEndsQuietlyWhenNothingIsChosen() {
    ScriptedHttpServer server;
    server.script("GET", "/api/warehouses", ScriptedAnswer::json(500, "{}"));
    TaskListFixture f(server.url(u"/api"_s));
    // A warehouse list that cannot be loaded is said, not shown as an empty sheet.
    awaitTask(f.list().newTask());
    // No answers were queued, but the failed load has to end creation before any question is
    // asked.
    QVERIFY(f.host.choices.isEmpty());
    QCOMPARE(f.host.toasts.size(), 1);
    QCOMPARE(f.host.toasts.first().first, ToastKind::error);
    QVERIFY(f.host.toasts.first().second.startsWith(u"无法读取仓库列表"_s));

    // A warehouse without an id is not offered; no mode: nothing is requested.
    scriptWarehouses(server);
    // Index 1 lies past the only warehouse offered, so this creation ends after one question. The
    // next one gets as far as the mode and ends there for want of an answer, which makes 1 + 2 = 3
    // questions.
    f.host.choiceAnswers = {1};
    awaitTask(f.list().newTask());
    QCOMPARE(f.host.choices.last().items.size(), 1);
    f.host.choiceAnswers = {0};
    awaitTask(f.list().newTask());
    QCOMPARE(f.host.choices.size(), 3);
    for (const auto& request : server.requests())
        QVERIFY(request.path != "/api/stock");
    // Still the one toast from the failed warehouse list: backing out of a question says nothing.
    QCOMPARE(f.host.toasts.size(), 1);
}

void TestTaskListScreenState::aSecondCreationWaitsForTheFirst() {
    // A double tap on "新建盘点": the second tap lands while the first is
    // still fetching the warehouses, long before "建单中…" shows.
    ScriptedHttpServer server;
    // The delays hold the first creation at each of its two requests, so that the later calls land
    // while it is still running.
    server.script("GET", "/api/warehouses",
                  ScriptedAnswer::json(200, R"({"data":[{"id":3,"name":"主仓"}]})").after(300ms));
    server.script("GET", "/api/stock", ScriptedAnswer::json(200, R"({"data":[]})").after(300ms));
    TaskListFixture f(server.url(u"/api"_s));
    // Enough for two full creations. A question caused by one of the ignored taps would therefore
    // be answered and show up in the counts below.
    f.host.choiceAnswers = {0, 0, 0, 0};
    bool firstDone = false;
    // Parameters, not captures: a coroutine frame keeps its parameters, not the lambda.
    auto first = [](TaskListScreenState* list, bool* done) -> QCoro::Task<void> {
        co_await list->newTask();
        *done = true;
    }(&f.list(), &firstDone);
    awaitTask(f.list().newTask());
    // The second call has returned while the first still waits for the warehouses, so it neither
    // joined the first nor waited for its end.
    QVERIFY(!firstDone);
    // creating() turns true only at a later stage, after the questions. The third call tests that
    // stage as well.
    QTRY_VERIFY(f.list().creating());
    awaitTask(f.list().newTask());
    QTRY_VERIFY(firstDone);
    // Three calls led to one question about the warehouse and one about the mode.
    QCOMPARE(f.host.choices.size(), 2);
    int warehouseRequests = 0;
    int stockRequests = 0;
    for (const auto& request : server.requests()) {
        warehouseRequests += request.path == "/api/warehouses";
        stockRequests += request.path == "/api/stock";
    }
    QCOMPARE(warehouseRequests, 1);
    QCOMPARE(stockRequests, 1);
    // The empty stock list ends the first creation with a single toast; a second one would mean
    // that another creation had run.
    QCOMPARE(f.host.toasts.size(), 1);

    // Once it has ended, the next tap starts a new creation.
    awaitTask(f.list().newTask());
    // Two more questions show that creation is possible again, even though the first one ended
    // without a count.
    QCOMPARE(f.host.choices.size(), 4);
}

void TestTaskListScreenState::startingAnotherTaskAsksBeforeReplacingUnsubmittedCounts() {
    ScriptedHttpServer server;
    RootStoresFixture::scriptCountTask(server);
    server.script("GET", "/api/stock-counts/8",
                  ScriptedAnswer::json(200, R"({"data":{"check":{"id":8,"items":[
                {"id":201,"product_id":2,"system_qty":4,"product":{"id":2,"name":"雪碧","barcode":"6901000000028"}}]}}})"));
    TaskListFixture f(server.url(u"/api"_s));
    StocktakeSession& store = f.stores->stocktake();
    // Nothing has been counted yet, so the first start has nothing to ask about.
    awaitTask(f.list().startTask(taskOf(R"({"id":7,"name":"月末盘点","warehouse_id":3})")));
    QCOMPARE(f.host.pagesOpened, 1);
    QVERIFY(f.host.confirms.isEmpty());
    // From here on the store holds one counted product, the number that the question further down
    // has to name.
    QVERIFY(awaitTask(store.recordScan(1, 2)));

    // The same task again keeps its counts without a question.
    awaitTask(f.list().startTask(taskOf(R"({"id":7,"name":"月末盘点"})")));
    QVERIFY(f.host.confirms.isEmpty());
    QCOMPARE(store.scannedCount(), 1);

    // Another one asks; "取消" keeps everything as it was.
    awaitTask(f.list().startTask(taskOf(R"({"id":8,"name":"抽盘"})")));
    // No confirmation was queued, so the host declines.
    QCOMPARE(f.host.confirms.size(), 1);
    QVERIFY(f.host.confirms.first().message.contains(u"1 个商品"_s));
    QCOMPARE(*store.taskId(), qint64(7));
    QCOMPARE(store.scannedCount(), 1);
    // One page for the first start and one for the return to the same task. The declined start
    // opened none.
    QCOMPARE(f.host.pagesOpened, 2);

    f.host.confirmAnswers.append(true);
    awaitTask(f.list().startTask(taskOf(R"({"id":8,"name":"抽盘"})")));
    QCOMPARE(*store.taskId(), qint64(8));
    // Task 8 starts with nothing counted: the count of task 7 went with the confirmed replacement.
    QCOMPARE(store.scannedCount(), 0);
    QCOMPARE(f.host.pagesOpened, 3);
}

void TestTaskListScreenState::theUploadTimerSendsOnlyWhatWaits() {
    ScriptedHttpServer server;
    TaskListFixture f(server.url(u"/api"_s));
    TaskListScreenState& list = f.list();
    QVERIFY(list.uploadTimer().isActive());
    QCOMPARE(list.uploadTimer().interval(), 30000);

    // Nothing waits: nothing is sent.
    list.autoUpload();
    testsupport::drainChannels(f.engine.messenger());
    QVERIFY(server.requests().isEmpty());

    f.leaveACountWaiting(server);
    // Preparing the waiting count may send requests of its own, so the index of the next one is
    // noted to find the upload afterwards.
    const qsizetype before = server.requests().size();
    RootStoresFixture::acceptUploads(server);
    list.autoUpload();
    // autoUpload() is not awaited, so its effect on the store has to be polled.
    QTRY_COMPARE(f.stores->stocktake().pendingCount(), 0);
    QCOMPARE(server.requests().at(before).path, QByteArray("/api/stock-counts/7/items"));
}

void TestTaskListScreenState::uploadingNowSaysWhatTheServiceRefused() {
    ScriptedHttpServer server;
    TaskListFixture f(server.url(u"/api"_s));
    f.leaveACountWaiting(server);
    server.script(
        "PUT", "/api/stock-counts/7/items",
        ScriptedAnswer::json(422, R"({"message":"盘点单已作废","errors":{"items":["盘点单已作废"]}})"));
    awaitTask(f.list().uploadNow());
    // The refused count leaves the waiting ones and is kept as failed instead of being dropped.
    QCOMPARE(f.stores->stocktake().failedCount(), 1);
    QCOMPARE(f.host.toasts.size(), 1);
    QCOMPARE(int(f.host.toasts.first().first), int(ToastKind::warning));
    QVERIFY2(f.host.lastToast().contains(u"盘点单已作废"_s), qPrintable(f.host.lastToast()));

    // Asked again, nothing is sent, and the clerk still hears why the count stays.
    const int puts = server.requestCount("PUT", "/api/stock-counts/7/items");
    awaitTask(f.list().uploadNow());
    QCOMPARE(server.requestCount("PUT", "/api/stock-counts/7/items"), puts);
    QCOMPARE(f.host.toasts.size(), 2);
    // The first toast repeated the service's own reason, while this one says that the server
    // refused the count.
    QVERIFY2(f.host.lastToast().contains(u"被服务器拒绝"_s), qPrintable(f.host.lastToast()));
}

void TestTaskListScreenState::signingOutAsksFirst() {
    ScriptedHttpServer server;
    server.script("POST", "/api/logout", ScriptedAnswer::json(200, "{}"));
    TaskListFixture f(server.url(u"/api"_s));
    // Setting the token stands for being signed in, so no login has to be scripted.
    f.api.token = u"t-1"_s;
    QSignalSpy sessionChanges(&f.session, &ErpSession::changed);

    // A second tap while the question is open asks nothing more.
    f.host.whileOpen = [&f] {
        fireAndForget(f.list().signOut());
    };
    awaitTask(f.list().signOut());
    QCOMPARE(f.host.confirms.size(), 1);
    QCOMPARE(f.host.confirms.first().title, u"退出登录"_s);
    QCOMPARE(f.host.confirms.first().confirmLabel, u"退出"_s);
    // With no confirmation queued the question counts as declined, and the session has to stay as
    // it was.
    QCOMPARE(sessionChanges.size(), 0);

    f.host.confirmAnswers.append(true);
    awaitTask(f.list().signOut());
    // The number of change signals is left open; what matters is that there was one and that the
    // token is gone.
    QVERIFY(sessionChanges.size() > 0);
    QVERIFY(!f.api.token);
}

void TestTaskListScreenState::theSaleTileOnlyExplains() {
    ScriptedHttpServer server;
    TaskListFixture f(server.url(u"/api"_s));
    awaitTask(f.list().showSaleHint());
    QCOMPARE(f.host.confirms.size(), 1);
    const ConfirmRequest& notice = f.host.confirms.first();
    QCOMPARE(notice.title, u"扫码销售"_s);
    QCOMPARE(notice.message, u"盘点机专用于仓库盘点作业，销售开单请使用「收银台」应用，或在本机右上角「更多功"
                             u"能」里查看库存与商品。"
                             u"\n\n本机当前的盘点数据不受影响。"_s);
    QCOMPARE(notice.confirmLabel, u"知道了"_s);
    // An empty cancel label turns the question into a plain notice, with nothing to decline.
    QVERIFY(notice.cancelLabel.isEmpty());
    // Explaining is all that happens, so the service must not be contacted.
    QVERIFY(server.requests().isEmpty());
}

TALLYPORT_TEST(TestTaskListScreenState)
#include "test_task_list_screen_state.moc"

/*
 * Tests the purchase entry form's logic without its widgets: loading warehouses and suppliers,
 * finding products, editing lines and saving the order. The fixture scripts an answer for both
 * option lists, and a test replaces one by scripting the same path again before the request goes
 * out. Lines come in through add() or a search, are changed by index, and become the request body
 * in save(). The checks read the state's error and lines, the host's choices and close result, and
 * the requests the server received.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "modules/purchases/purchase_create_view_state.h"

#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
constexpr char kWarehousesPath[] = "/api/warehouses";
constexpr char kSuppliersPath[] = "/api/suppliers";
constexpr char kProductsPath[] = "/api/products";
constexpr char kPurchasesPath[] = "/api/purchases";

// The cost price 2.5 becomes the line's price, and the barcode 6901 is what the scan cases type.
constexpr char kCola[] = R"({"id":1,"name":"可乐","barcode":"6901","unit":"瓶","cost_price":2.5})";
// With cost 0 and no unit, a line falls back to the retail price 12.5 and the unit 件.
constexpr char kChips[] = R"({"id":2,"name":"薯片","barcode":"6902","cost_price":0,"retail_price":12.5})";

// Wraps raw row texts in the paged answer shape: rows a and b give {"data":{"data":[a,b]}}, and no
// rows give an empty array. The rows are not checked, so one malformed row makes the whole body
// unreadable.
QByteArray listOf(std::initializer_list<const char*> rows) {
    QByteArray body = R"({"data":{"data":[)";
    bool first = true;
    for (const char* row : rows) {
        if (!first)
            body += ',';
        body += row;
        first = false;
    }
    return body + "]}}";
}

// The entry form's state over a scripted service whose options load.
struct PurchaseFormFixture : ScreenScopeFixture {
    // Both answers are scripted before the state is built. Loading is left to the test, which
    // calls loadOptions() when it needs a warehouse and a supplier.
    explicit PurchaseFormFixture(ScriptedHttpServer& server_)
        : ScreenScopeFixture(server_.url(u"/api"_s))
        , server(server_) {
        server.script("GET", kWarehousesPath,
                      ScriptedAnswer::json(200, listOf({R"({"id":2,"name":"主仓"})"})));
        server.script("GET", kSuppliersPath,
                      ScriptedAnswer::json(200, listOf({R"({"id":5,"name":"华润"})"})));
        state = std::make_unique<PurchaseCreateViewState>(scope, host);
    }
    // The state goes first, while the scope and host it was built with are still alive in the base
    // class.
    ~PurchaseFormFixture() { state.reset(); }

    void loadOptions() { awaitTask(state->loadOptions()); }
    void addProducts(std::initializer_list<const char*> products) {
        for (const char* product : products)
            state->add(Json::parse(product));
    }
    // Lists what the server received, so attempts that were refused or left without an answer
    // count as well.
    QList<testsupport::RecordedRequest> posts() const { return server.requests("POST", kPurchasesPath); }

    // Only a reference, so a test must declare the server before the fixture and let it live
    // longer.
    ScriptedHttpServer& server;
    std::unique_ptr<PurchaseCreateViewState> state;
};
} // namespace

class TestPurchaseCreateState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void optionsLoadTogether_data();
    void optionsLoadTogether();
    void choosingAnOptionTakesItsId();
    void searchAddsAScanAndListsOtherHits_data();
    void searchAddsAScanAndListsOtherHits();
    void typingSearchesOnceAfterThePause();
    void addingMakesOrCountsALine_data();
    void addingMakesOrCountsALine();
    void subtotalsAreRoundedToCents();
    void submittedFieldsChangeTheLine_data();
    void submittedFieldsChangeTheLine();
    void saveRefusesAnIncompleteOrder_data();
    void saveRefusesAnIncompleteOrder();
    void savesTheOrderAndCloses();
    void aRefusedSaveShowsTheFirstFieldMessage();
    void aDoubleTapSavesOnce();
    void aSecondTryAfterATimeOutCarriesTheSameKey();
};

void TestPurchaseCreateState::optionsLoadTogether_data() {
    QTest::addColumn<ScriptedAnswer>("warehouses");
    QTest::addColumn<ScriptedAnswer>("suppliers");
    QTest::addColumn<std::optional<qint64>>("warehouseId");
    QTest::addColumn<std::optional<qint64>>("supplierId");
    QTest::addColumn<QString>("error");

    const ScriptedAnswer warehouses =
        ScriptedAnswer::json(200, listOf({R"({"id":2,"name":"主仓"})", R"({"id":3,"name":"冷库"})"}));
    // The suppliers come as a bare array and the warehouses as a page inside data, so the state
    // has to read both shapes.
    const ScriptedAnswer suppliers = ScriptedAnswer::json(200, R"([{"id":5,"name":"华润"}])");
    const ScriptedAnswer refused = ScriptedAnswer::json(403, R"({"message":"无权查看"})");
    QTest::newRow("both load, the first of each is chosen")
        << warehouses << suppliers << std::optional<qint64>(2) << std::optional<qint64>(5) << QString();
    // One list failing does not hold back the other: the supplier is still chosen while the
    // warehouse stays unset.
    QTest::newRow("warehouses fail") << refused << suppliers << std::optional<qint64>()
                                     << std::optional<qint64>(5) << u"仓库加载失败：无权查看"_s;
    QTest::newRow("suppliers fail") << warehouses << refused << std::optional<qint64>(2)
                                    << std::optional<qint64>() << u"供应商加载失败：无权查看"_s;
    // The 500 answer carries no message, so a general text follows the prefix. Just one error is
    // kept, and the warehouses' goes before the suppliers'.
    QTest::newRow("both fail: the warehouses are said")
        << ScriptedAnswer::json(500, "{}") << refused << std::optional<qint64>() << std::optional<qint64>()
        << u"仓库加载失败：服务暂时不可用，请稍后重试"_s;
    // An option whose id is the text "2" is not chosen, though a product with a textual id is
    // accepted by add(). Neither this nor an empty list counts as an error.
    QTest::newRow("an id that is no number chooses nothing")
        << ScriptedAnswer::json(200, R"([{"id":"2","name":"主仓"}])") << ScriptedAnswer::json(200, "[]")
        << std::optional<qint64>() << std::optional<qint64>() << QString();
}

void TestPurchaseCreateState::optionsLoadTogether() {
    QFETCH(ScriptedAnswer, warehouses);
    QFETCH(ScriptedAnswer, suppliers);
    ScriptedHttpServer server;
    PurchaseFormFixture f(server);
    // Replaces the fixture's answer. The 200 ms delay is the margin for the comparison at the end:
    // had the suppliers waited for this answer, their request would arrive later than that.
    server.script("GET", kWarehousesPath, warehouses.after(std::chrono::milliseconds(200)));
    server.script("GET", kSuppliersPath, suppliers);
    // True even before loadOptions() is called, so a new form starts out as loading.
    QVERIFY(f.state->loadingOptions());
    f.loadOptions();
    QVERIFY(!f.state->loadingOptions());
    QTEST(f.state->warehouseId(), "warehouseId");
    QTEST(f.state->supplierId(), "supplierId");
    // No error is compared as an empty text, which lets the table use a plain string column.
    QTEST(f.state->error().value_or(QString()), "error");
    QCOMPARE(server.requests("GET", kWarehousesPath).first().target,
             QByteArray("/api/warehouses?per_page=200"));
    QCOMPARE(server.requests("GET", kSuppliersPath).first().target,
             QByteArray("/api/suppliers?per_page=200"));
    // Sent together: the suppliers went out before the slow warehouses answered.
    QVERIFY(server.requests("GET", kSuppliersPath).first().receivedAt <
            server.requests("GET", kWarehousesPath).first().receivedAt + std::chrono::milliseconds(200));
}

void TestPurchaseCreateState::choosingAnOptionTakesItsId() {
    ScriptedHttpServer server;
    PurchaseFormFixture f(server);
    server.script(
        "GET", kWarehousesPath,
        ScriptedAnswer::json(200, listOf({R"({"id":2,"name":"主仓"})", R"({"id":3,"name":"冷库"})"})));
    f.loadOptions();
    QCOMPARE(f.state->warehouseName(), u"主仓"_s);
    // The answer is a position in the offered list, not an id: 1 picks the second warehouse, whose
    // id is 3. It is used up by the first sheet, so the supplier sheet below finds no answer and
    // counts as turned down.
    f.host.choiceAnswers = {1};
    awaitTask(f.state->chooseWarehouse());
    QCOMPARE(f.state->warehouseId(), std::optional<qint64>(3));
    QCOMPARE(f.state->warehouseName(), u"冷库"_s);
    QCOMPARE(f.host.choices.last().items.size(), 2);
    QCOMPARE(f.host.choices.last().items.at(1).title, u"冷库"_s);

    // Turning the sheet down keeps the supplier.
    awaitTask(f.state->chooseSupplier());
    QCOMPARE(f.state->supplierId(), std::optional<qint64>(5));
    QCOMPARE(f.host.choices.last().items.first().title, u"华润"_s);
}

void TestPurchaseCreateState::searchAddsAScanAndListsOtherHits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<double>("colaQty"); // 0: no line
    QTest::addColumn<int>("results");
    QTest::addColumn<QString>("textAfter");

    // The blanks are trimmed, and the single hit's barcode equals the typed 6901, so a line is
    // made and the box is emptied for the next scan.
    QTest::newRow("one hit with the barcode is a scan")
        << u" 6901 "_s << listOf({kCola}) << 1.0 << 0 << QString();
    // 可乐 has the typed barcode here too, but with two hits nothing is added on its own.
    QTest::newRow("two hits are listed") << u"6901"_s << listOf({kCola, kChips}) << 0.0 << 2 << u"6901"_s;
    QTest::newRow("one hit by name is listed") << u"可乐"_s << listOf({kCola}) << 0.0 << 1 << u"可乐"_s;
    // The typed text stays in the box after a failure, so the search can be sent again.
    QTest::newRow("a failed search lists nothing")
        << u"6901"_s << QByteArray(R"({"message":"x"})") << 0.0 << 0 << u"6901"_s;
}

void TestPurchaseCreateState::searchAddsAScanAndListsOtherHits() {
    QFETCH(QString, text);
    QFETCH(QByteArray, answer);
    QFETCH(double, colaQty);
    ScriptedHttpServer server;
    PurchaseFormFixture f(server);
    // The failing case is told apart by the word message in its body and is answered with 403.
    server.script("GET", kProductsPath, ScriptedAnswer::json(answer.contains("message") ? 403 : 200, answer));
    f.state->setSearchText(text);
    awaitTask(f.state->submitSearch());
    QCOMPARE(f.state->items().isEmpty(), colaQty == 0);
    if (colaQty > 0)
        QCOMPARE(f.state->items().first().qty, colaQty);
    QTEST(int(f.state->results().size()), "results");
    QTEST(f.state->searchText(), "textAfter");
    QVERIFY(!f.state->searching());
    // Setting the text also starts the search that typing triggers after a pause; submitting right
    // away must still make a single request.
    QCOMPARE(server.requestCount("GET", kProductsPath), 1);
    QVERIFY(server.requests("GET", kProductsPath).first().target.endsWith("&per_page=30"));

    // Scanning the same code again counts the line up.
    if (colaQty > 0) {
        // The first scan emptied the box, so the code has to be set again.
        f.state->setSearchText(text);
        awaitTask(f.state->submitSearch());
        QCOMPARE(f.state->items().size(), 1);
        QCOMPARE(f.state->items().first().qty, 2.0);
    }
}

void TestPurchaseCreateState::typingSearchesOnceAfterThePause() {
    ScriptedHttpServer server;
    PurchaseFormFixture f(server);
    server.script("GET", kProductsPath, ScriptedAnswer::json(200, listOf({kCola, kChips})));
    // The three changes follow each other without a return to the event loop, so no timer can fire
    // in between and just the last text, abc, is searched.
    f.state->setSearchText(u"a"_s);
    f.state->setSearchText(u"ab"_s);
    f.state->setSearchText(u"abc"_s);
    QVERIFY(server.waitForRequests("GET", kProductsPath, 1));
    QTRY_COMPARE(f.state->results().size(), size_t(2));
    QCOMPARE(server.requests("GET", kProductsPath).constFirst().target,
             QByteArray("/api/products?search=abc&per_page=30"));
    QCOMPARE(server.requestCount("GET", kProductsPath), 1);

    // Clearing the box empties the hits without asking the service.
    f.state->setSearchText(u"  "_s);
    // Two blanks count as an empty box.
    QTRY_VERIFY(f.state->results().empty());
    QCOMPARE(server.requestCount("GET", kProductsPath), 1);

    // A tapped hit is added and ends the search.
    f.state->setSearchText(u"abc"_s);
    awaitTask(f.state->submitSearch());
    // Picks by position in the hits: 1 is 薯片. A tap adds the product whatever was typed, while a
    // submitted search adds a hit only when its barcode matches.
    f.state->pickResult(1);
    QCOMPARE(f.state->items().size(), 1);
    QCOMPARE(f.state->items().first().name, u"薯片"_s);
    QVERIFY(f.state->results().empty());
    QVERIFY(f.state->searchText().isEmpty());
}

void TestPurchaseCreateState::addingMakesOrCountsALine_data() {
    QTest::addColumn<QByteArrayList>("products");
    QTest::addColumn<int>("lines");
    QTest::addColumn<double>("qty");
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("unit");

    QTest::newRow("cost price") << QByteArrayList{kCola} << 1 << 1.0 << 2.5 << u"瓶"_s;
    // The second add raises the quantity from 1 to 2 and keeps the price, instead of making
    // another line.
    QTest::newRow("the same product twice") << QByteArrayList{kCola, kCola} << 1 << 2.0 << 2.5 << u"瓶"_s;
    QTest::newRow("retail price when the cost is 0, 件 without unit")
        << QByteArrayList{kChips} << 1 << 1.0 << 12.5 << u"件"_s;
    QTest::newRow("an empty unit is 件, a textual price is read")
        << QByteArrayList{R"({"id":"3","name":"水","unit":"","cost_price":"1.20"})"} << 1 << 1.0 << 1.2
        << u"件"_s;
    // With no line expected, the test returns before it reads the quantity, price and unit
    // columns, so their values here do not matter.
    QTest::newRow("no id adds nothing")
        << QByteArrayList{R"({"name":"水","cost_price":1})"} << 0 << 0.0 << 0.0 << QString();
    QTest::newRow("id 0 adds nothing")
        << QByteArrayList{R"({"id":0,"name":"水"})"} << 0 << 0.0 << 0.0 << QString();
}

void TestPurchaseCreateState::addingMakesOrCountsALine() {
    QFETCH(QByteArrayList, products);
    ScriptedHttpServer server;
    PurchaseFormFixture f(server);
    for (const QByteArray& product : products)
        f.state->add(Json::parse(product.toStdString()));
    QTEST(int(f.state->items().size()), "lines");
    if (f.state->items().isEmpty())
        return;
    const PurchaseCreateViewState::Line& line = f.state->items().first();
    QTEST(line.qty, "qty");
    QTEST(line.price, "price");
    QTEST(line.unit, "unit");
}

// 3 times 0.333 is 0.999, rounded to 1.00, and 2 times 1.05 is 2.10. The total adds the rounded
// subtotals and gives 3.1, where the unrounded products would give 3.099.
void TestPurchaseCreateState::subtotalsAreRoundedToCents() {
    ScriptedHttpServer server;
    PurchaseFormFixture f(server);
    f.addProducts({R"({"id":1,"name":"A","cost_price":0.333})", R"({"id":2,"name":"B","cost_price":1.05})"});
    f.state->submitQuantity(0, u"3"_s);
    f.state->submitQuantity(1, u"2"_s);
    QCOMPARE(f.state->items().at(0).subtotal(), 1.0);
    QCOMPARE(f.state->items().at(1).subtotal(), 2.1);
    QCOMPARE(f.state->total(), 3.1);
    // QCOMPARE on doubles is tolerant, so the dumped text is compared as well: a total of
    // 3.0999999999999996 would pass above but fail here.
    QCOMPARE(QByteArray::fromStdString(f.state->saveBody().at("total_amount").dump()), QByteArray("3.1"));
}

void TestPurchaseCreateState::submittedFieldsChangeTheLine_data() {
    QTest::addColumn<bool>("quantityField");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<double>("qty");
    QTest::addColumn<double>("price");

    QTest::newRow("quantity") << true << u" 4.5 "_s << 1 << 4.5 << 2.5;
    // Quantity 0 is the way to delete a line; the last two columns are then not read.
    QTest::newRow("quantity 0 removes the line") << true << u"0"_s << 0 << 0.0 << 0.0;
    // Text that cannot be read must not be taken as 0, because that would delete the line.
    QTest::newRow("an unreadable quantity keeps the old one") << true << u"abc"_s << 1 << 1.0 << 2.5;
    QTest::newRow("an empty quantity keeps the old one") << true << QString() << 1 << 1.0 << 2.5;
    QTest::newRow("price") << false << u"3.2"_s << 1 << 1.0 << 3.2;
    // Unlike quantity 0, price 0 keeps the line and is stored as it is.
    QTest::newRow("price 0 is a price") << false << u"0"_s << 1 << 1.0 << 0.0;
    QTest::newRow("an unreadable price keeps the old one") << false << u"."_s << 1 << 1.0 << 2.5;
}

void TestPurchaseCreateState::submittedFieldsChangeTheLine() {
    QFETCH(bool, quantityField);
    QFETCH(QString, text);
    ScriptedHttpServer server;
    PurchaseFormFixture f(server);
    f.addProducts({kCola});
    // One table serves both methods, and the flag picks which is called. The line starts as 1 at
    // 2.5, so those are the expected values wherever the input is turned down.
    if (quantityField)
        f.state->submitQuantity(0, text);
    else
        f.state->submitPrice(0, text);
    QTEST(int(f.state->items().size()), "lines");
    if (f.state->items().isEmpty())
        return;
    QTEST(f.state->items().first().qty, "qty");
    QTEST(f.state->items().first().price, "price");
}

void TestPurchaseCreateState::saveRefusesAnIncompleteOrder_data() {
    QTest::addColumn<QByteArray>("suppliers");
    QTest::addColumn<QByteArray>("warehouses");
    QTest::addColumn<bool>("withLine");
    QTest::addColumn<QString>("error");

    const QByteArray none = "[]";
    // Serves as either list, so a chosen supplier and a chosen warehouse both have id 5 here.
    const QByteArray some = R"([{"id":5,"name":"X"}])";
    // Supplier, warehouse and lines are all missing, yet just the supplier is named: the first
    // failed check ends the save.
    QTest::newRow("no supplier is said first, even without lines")
        << none << none << false << u"请选择供应商"_s;
    QTest::newRow("no warehouse") << some << none << true << u"请选择入库仓库"_s;
    QTest::newRow("no lines") << some << some << false << u"请至少添加一个商品"_s;
}

void TestPurchaseCreateState::saveRefusesAnIncompleteOrder() {
    QFETCH(QByteArray, suppliers);
    QFETCH(QByteArray, warehouses);
    QFETCH(bool, withLine);
    ScriptedHttpServer server;
    PurchaseFormFixture f(server);
    server.script("GET", kSuppliersPath, ScriptedAnswer::json(200, suppliers));
    server.script("GET", kWarehousesPath, ScriptedAnswer::json(200, warehouses));
    f.loadOptions();
    if (withLine)
        f.addProducts({kCola});
    // No POST is scripted, because the checks come before the request. A refused save must also
    // leave the form open and saving() false, so that the user can complete the order and try
    // again.
    awaitTask(f.state->save());
    QTEST(f.state->error().value_or(QString()), "error");
    QVERIFY(!f.state->saving());
    QCOMPARE(f.posts().size(), 0);
    QVERIFY(!f.host.closedWith);
}

void TestPurchaseCreateState::savesTheOrderAndCloses() {
    ScriptedHttpServer server;
    PurchaseFormFixture f(server);
    server.script("POST", kPurchasesPath, ScriptedAnswer::json(201, R"({"data":{"id":9}})"));
    f.loadOptions();
    // The second 可乐 counts up the first line, so the order keeps two lines: 可乐 at position 0 and
    // 薯片 at position 1.
    f.addProducts({kCola, kChips, kCola});
    // Overrides the retail price of 薯片. 3 times 0.333 rounds to 1, and with 2 times 2.5 for 可乐 the
    // total is 6.
    f.state->submitPrice(1, u"0.333"_s);
    f.state->submitQuantity(1, u"3"_s);
    awaitTask(f.state->save());

    QCOMPARE(f.posts().size(), 1);
    // Compared byte for byte, so key order and number format count: whole amounts are written 5,
    // not 5.0. unit_name is left out for 薯片, which came without a unit, even though its line shows
    // 件.
    QCOMPARE(f.posts().first().body,
             QByteArray(R"({"warehouse_id":2,"supplier_id":5,"total_amount":6,"notes":"","items":[)"
                        R"({"product_id":1,"quantity":2,"unit_price":2.5,"subtotal":5,"unit_name":"瓶"},)"
                        R"({"product_id":2,"quantity":3,"unit_price":0.333,"subtotal":1}]})"));
    QVERIFY(!f.posts().first().header("Idempotency-Key").isEmpty());
    // closedWith stays unset until the form closes, so this checks the closing and its result at
    // once.
    QCOMPARE(f.host.closedWith, std::optional<QVariant>(QVariant(true)));
}

void TestPurchaseCreateState::aRefusedSaveShowsTheFirstFieldMessage() {
    ScriptedHttpServer server;
    PurchaseFormFixture f(server);
    // Of the three field messages just the first of items is shown, and it goes before the general
    // message. The field items comes before notes both in the body and alphabetically.
    server.script("POST", kPurchasesPath,
                  ScriptedAnswer::json(422, R"({"message":"数据校验失败","errors":)"
                                            R"({"items":["商品已停用","数量有误"],"notes":["太长"]}})"));
    f.loadOptions();
    f.addProducts({kCola});
    awaitTask(f.state->save());
    QCOMPARE(f.state->error(), std::optional<QString>(u"商品已停用"_s));
    QVERIFY(!f.state->saving());
    QVERIFY(!f.host.closedWith);
    // The refusal is shown through error() alone and not repeated as a toast.
    QVERIFY(f.host.toasts.isEmpty());
}

void TestPurchaseCreateState::aDoubleTapSavesOnce() {
    ScriptedHttpServer server;
    PurchaseFormFixture f(server);
    // The delay keeps the first save waiting for its answer while the second is called.
    server.script("POST", kPurchasesPath,
                  ScriptedAnswer::json(201, R"({"data":{"id":9}})").after(std::chrono::milliseconds(300)));
    f.loadOptions();
    f.addProducts({kCola});
    // QCoro tasks start at once, so save() has already run to its first wait when it returns, and
    // saving() is set without the event loop. The task is kept so that it can be awaited below.
    QCoro::Task<void> first = f.state->save();
    QVERIFY(f.state->saving());
    // The second call has to return while the first is still running, without sending anything.
    awaitTask(f.state->save());
    // Waiting for the first save lets its delayed answer arrive before the fixture is torn down.
    awaitTask(std::move(first));
    QCOMPARE(f.posts().size(), 1);
    QCOMPARE(f.host.closedWith, std::optional<QVariant>(QVariant(true)));
}

void TestPurchaseCreateState::aSecondTryAfterATimeOutCarriesTheSameKey() {
    ScriptedHttpServer server;
    PurchaseFormFixture f(server);
    // Must be set before the first save. A short limit keeps the two stalled attempts from holding
    // up the test.
    f.state->setSaveTimeout(std::chrono::milliseconds(300));
    // One answer per attempt, in this order: two that do not come, then a success.
    server.script("POST", kPurchasesPath,
                  {ScriptedAnswer::stall(), ScriptedAnswer::stall(),
                   ScriptedAnswer::json(201, R"({"data":{"id":9}})")});
    f.loadOptions();
    f.addProducts({kCola});
    awaitTask(f.state->save());
    QCOMPARE(f.state->error(), std::optional<QString>(u"请求超时，请稍后重试"_s));
    QVERIFY(!f.host.closedWith);
    // After a timeout the client cannot know whether the order was stored. The same order sent
    // again must carry the same key, so that the service can recognise it as a repeat.
    awaitTask(f.state->save());
    QVERIFY(!f.host.closedWith);
    // Another order once the lines changed: it gets a key of its own.
    f.state->submitQuantity(0, u"2"_s);
    awaitTask(f.state->save());
    QCOMPARE(f.host.closedWith, std::optional<QVariant>(QVariant(true)));

    const QList<testsupport::RecordedRequest> posts = f.posts();
    // The three POSTs are the timed-out first try, its repeat and the changed order, in the order
    // they arrived.
    QCOMPARE(posts.size(), 3);
    const QByteArray key = posts.at(0).header("Idempotency-Key");
    QVERIFY(!key.isEmpty());
    QCOMPARE(posts.at(1).header("Idempotency-Key"), key);
    // Key and body belong together: the repeat has the same of both, while the third order, with
    // quantity 2 instead of 1, has a new key.
    QCOMPARE(posts.at(1).body, posts.at(0).body);
    QVERIFY(posts.at(2).header("Idempotency-Key") != key);
}

TALLYPORT_TEST(TestPurchaseCreateState)
#include "test_purchase_create_state.moc"

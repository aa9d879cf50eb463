/*
 * Drives the stock query, expiry and detail states without their screens and checks what they send
 * and what they keep. The first two tests script a local HTTP server and compare the exact request
 * target, so the order and the absence of query parameters count. The last test runs against a dev
 * server process and checks relations between values rather than fixed numbers. StockQueryFixture
 * supplies the scope and host the states need, and the tests await each search before they read
 * its result.
 */
#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "api/warehouse.h"
#include "screens/stock/expiring_screen_state.h"
#include "screens/stock/stock_detail_screen_state.h"
#include "screens/stock/stock_query_screen_state.h"
#include "state/current_warehouse.h"
#include "toolkit/page.h"
#include "util/json_num.h"

#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
constexpr auto kSearchPath = "/api/pda/stock/search";

// The first hit has a safety stock of 0; the second has no name or spec and is below its safety
// stock, 2 against 10.
const QByteArray kTwoHits = R"({"data":{"items":[
    {"id":12,"name":"可口可乐 500ml","spec":"500ml*24","unit":"箱","total_stock":12.5,"safety_qty":0},
    {"id":13,"unit":"瓶","total_stock":2,"safety_qty":10,"below_safety":true}]}})";

// The stock query's state over the root's real stores; the products it opens
// are kept, as (id, name).
struct StockQueryFixture : ScreenScopeFixture {
    // The callback captures this, so the fixture must stay where it was built. It touches the list
    // of opened products only when a hit is opened, by which time that later member exists.
    explicit StockQueryFixture(const QString& baseUrl)
        : ScreenScopeFixture(baseUrl)
        , state(std::make_unique<StockQueryScreenState>(scope, host, [this](qint64 id, const QString& name) {
            opened.append({id, name});
            return PageFactory([] { return std::make_unique<Page>(); });
        })) {}
    // Members go in reverse order, so the list the callback writes to would otherwise be destroyed
    // before the state that holds the callback.
    ~StockQueryFixture() { state.reset(); }

    void chooseWarehouse(qint64 id) {
        QVERIFY(awaitTask(stores->currentWarehouse().choose(Warehouse{id, u"总仓"_s, {}})));
    }

    std::unique_ptr<StockQueryScreenState> state;
    QList<std::pair<qint64, QString>> opened;
};

// Gives an empty target when nothing was sent, so a comparison fails cleanly instead of calling
// last() on an empty list.
QByteArray lastSearch(const ScriptedHttpServer& server) {
    const auto requests = server.requests("GET", kSearchPath);
    return requests.isEmpty() ? QByteArray() : requests.last().target;
}
} // namespace

class TestStockQueryScreenState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void whatStartsASearchAndWhatItSends();
    void aFailedSearchSaysWhyUntilTheNextOne();
    void lookupsAgainstTheService();
};

void TestStockQueryScreenState::whatStartsASearchAndWhatItSends() {
    ScriptedHttpServer server;
    // This one answer serves all three searches below.
    server.script("GET", kSearchPath, ScriptedAnswer::json(200, kTwoHits));
    StockQueryFixture f(server.url(u"/api"_s));
    StockQueryScreenState& state = *f.state;
    QVERIFY(!state.searched());
    QVERIFY(!state.loading());

    // Typing alone sends nothing.
    state.setKeyword(u"  雪碧 "_s);
    QCOMPARE(server.requestCount(), 0);

    // Ticking with an empty box asks for every product below safety stock.
    state.setKeyword(QString());
    // No warehouse is chosen yet and the box is empty, so both parameters are left out rather than
    // sent empty.
    awaitTask(state.setBelowSafety(true));
    QVERIFY(state.searched());
    QCOMPARE(lastSearch(server), QByteArray("/api/pda/stock/search?below_safety=1"));
    QCOMPARE(state.hits().rowCount(), 2);

    // A scan replaces what the box held and searches with the code, in the
    // current warehouse.
    f.chooseWarehouse(3);
    // The old text is there to prove that the scanned code overwrites it. The tick from before
    // still holds, hence below_safety=1 in the request.
    state.setKeyword(u"雪碧"_s);
    awaitTask(state.search(u"6901234567892"_s));
    QCOMPARE(state.keyword(), u"6901234567892"_s);
    QCOMPARE(lastSearch(server),
             QByteArray("/api/pda/stock/search?keyword=6901234567892&warehouse_id=3&below_safety=1"));

    // The box's text is trimmed; unticking leaves "below_safety" out.
    state.setKeyword(u"  雪碧 "_s);
    awaitTask(state.setBelowSafety(false));
    // The keyword travels as percent-encoded UTF-8, three bytes for each of the two characters.
    QCOMPARE(lastSearch(server),
             QByteArray("/api/pda/stock/search?keyword=%E9%9B%AA%E7%A2%A7&warehouse_id=3"));

    // A hit opens its product with its name; one without a name with "".
    awaitTask(state.openHit(0));
    awaitTask(state.openHit(1));
    QCOMPARE(f.opened, (QList<std::pair<qint64, QString>>{{12, u"可口可乐 500ml"_s}, {13, QString()}}));
    // The row shows "-" for the missing name, though the opened product got an empty one.
    QCOMPARE(state.hits().data(state.hits().index(1), Qt::AccessibleTextRole).toString(),
             u"-  低于安全库存  库存 2 瓶  安全 10"_s);
}

void TestStockQueryScreenState::aFailedSearchSaysWhyUntilTheNextOne() {
    ScriptedHttpServer server;
    // The answers are used up in order, one for each search.
    server.script(
        "GET", kSearchPath,
        {ScriptedAnswer::json(200, kTwoHits),
         ScriptedAnswer::json(422, R"({"message":"参数错误","errors":{"keyword":["搜索关键字过长"]}})"),
         ScriptedAnswer::json(200, R"({"data":{"items":[]}})")});
    StockQueryFixture f(server.url(u"/api"_s));
    StockQueryScreenState& state = *f.state;
    awaitTask(state.search(u"可乐"_s));
    QCOMPARE(state.hits().rowCount(), 2);

    // Without an argument the search takes the keyword the first search left in the box.
    awaitTask(state.search());
    // The message for the field wins over the general "message" beside it.
    QCOMPARE(state.error(), std::optional<QString>(u"搜索关键字过长"_s));
    QVERIFY(!state.loading());

    // "重试" searches again with the box's text.
    awaitTask(state.search());
    // Success clears the old error, and the empty answer replaces the two earlier hits.
    QVERIFY(!state.error());
    QCOMPARE(state.hits().rowCount(), 0);
    QCOMPARE(lastSearch(server), QByteArray("/api/pda/stock/search?keyword=%E5%8F%AF%E4%B9%90"));
}

void TestStockQueryScreenState::lookupsAgainstTheService() {
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    StockQueryFixture f(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(f.api));

    // Every product of the store below its safety stock, then one by its barcode.
    awaitTask(f.state->setBelowSafety(true));
    QVERIFY(!f.state->error());
    // Without this check the loop below would pass on an empty list.
    QVERIFY(f.state->hits().rowCount() > 0);
    for (const StockHit& hit : f.state->hits().rows())
        QVERIFY(hit.belowSafety && hit.totalStock < hit.safetyQty);
    awaitTask(f.state->setBelowSafety(false));

    // A product with batches: the earliest to expire comes first.
    ExpiringScreenState expiring(f.scope);
    awaitTask(expiring.chooseDays(u"90"_s));
    QCOMPARE(expiring.days(), 90);
    QVERIFY(expiring.batches().rowCount() > 0);
    // Batches already expired belong to the period too. Day 0 is not yet expired; -1 is.
    for (const ExpiringBatch& batch : expiring.batches().rows())
        QVERIFY(batch.daysToExpiry <= 90 && batch.expired == (batch.daysToExpiry < 0));
    // The product id is read from the raw answer. Taking item 0 relies on the check above that the
    // same 90 days gave at least one batch.
    const ApiResult<Json> answer = awaitTask(f.api.get(u"/pda/stock/expiring"_s, {{u"days"_s, u"90"_s}}));
    const qint64 productId = jsonId(jsonAt(jsonAt(jsonAt(answer.data(), "data"), "items")[0], "product_id"));
    QVERIFY(productId > 0);

    StockDetailScreenState detail(f.scope, f.host, productId, u"商品"_s);
    awaitTask(detail.load());
    QVERIFY(!detail.loading());
    QVERIFY(!detail.detail().warehouses.empty());
    for (const WarehouseStock& warehouse : detail.detail().warehouses) {
        QVERIFY(!warehouse.title.isEmpty());
        QCOMPARE(warehouse.available, warehouse.onHand - warehouse.locked);
    }
    const std::vector<StockBatch>& batches = detail.detail().batches;
    QVERIFY(!batches.empty());
    // Starts at 1 to compare each batch with the one before it; equal dates are allowed.
    for (size_t i = 1; i < batches.size(); ++i)
        QVERIFY(batches[i - 1].expiryDate <= batches[i].expiryDate);
    QVERIFY(batches.front().daysToExpiry.has_value());

    // Not a number: the default period. A product the service does not know
    // reads as no stock at all.
    awaitTask(expiring.chooseDays(u"全部"_s));
    QCOMPARE(expiring.days(), 30);
    StockDetailScreenState unknown(f.scope, f.host, 99999999, QString());
    awaitTask(unknown.load());
    QVERIFY(!unknown.loading());
    QVERIFY(unknown.detail().warehouses.empty() && unknown.detail().batches.empty());
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
TALLYPORT_TEST(TestStockQueryScreenState)
#include "test_stock_query_state.moc"

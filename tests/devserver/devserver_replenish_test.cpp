// The replenishment endpoints of erp-devserver against the real program: the
// suggestion the terminal shows, what a request must hold, and which
// warehouse's history lists it.
#include "devserver_client.h"
#include "test_registry.h"

#include <QTemporaryDir>

using namespace devserver_client;

namespace {
// Always writes both parameters. The refusal rows spell out their own queries because they have to
// leave one out or add a variant.
std::string suggestPath(std::int64_t productId, std::int64_t warehouseId) {
    return "/api/pda/replenish/suggest?product_id=" + std::to_string(productId) +
           "&warehouse_id=" + std::to_string(warehouseId);
}

// Compares by id alone and answers false for an empty list, so a caller that expects absence gets
// no hint whether the list had rows at all.
bool listHolds(const Json& rows, std::int64_t id) {
    for (const Json& row : rows)
        if (row["id"].get<std::int64_t>() == id)
            return true;
    return false;
}
} // namespace

// The tests share one signed-in service whose requests pile up. Checks therefore compare counts
// before and after, or look for the id just created, and do not rely on a fixed number of
// requests.
class DevServerReplenishTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void suggestionTopsUpToTwiceTheSafetyStock();
    void suggestionRefusals_data();
    void suggestionRefusals();
    void requestRefusals_data();
    void requestRefusals();
    void aRequestIsListedInItsWarehouseAndInTheDocumentsCentre();

private:
    SignedInService m_service;
};

void DevServerReplenishTest::initTestCase() {
    QVERIFY2(m_service.start(), "erp-devserver did not start or refused the demo account");
}

void DevServerReplenishTest::cleanupTestCase() {
    QVERIFY2(m_service.server.stop(), "erp-devserver did not exit cleanly");
}

// Every product of a store warehouse, short or not, against the stock the
// stock query reports for that warehouse.
void DevServerReplenishTest::suggestionTopsUpToTwiceTheSafetyStock() {
    const Reply stock = m_service.api->get("/api/pda/stock/search?warehouse_id=2", m_service.headers);
    QCOMPARE(stock.status, 200);
    // These two count how often each branch of the rule was met, so that a change in the demo data
    // cannot quietly leave one of them untested.
    int below = 0;
    int enough = 0;
    for (const Json& row : stock.body["data"]["items"]) {
        const double onHand = row["total_stock"].get<double>();
        const double safety = row["safety_qty"].get<double>();
        const Reply r = m_service.api->get(suggestPath(row["id"].get<std::int64_t>(), 2), m_service.headers);
        QCOMPARE(r.status, 200);
        const Json& s = r.body["data"];
        QCOMPARE(s["stock_qty"].get<double>(), onHand);
        QCOMPARE(s["safety_qty"].get<double>(), safety);
        // With 3 on hand and a safety stock of 10 the suggestion is 2 * 10 - 3 = 17. With exactly
        // 10 on hand it is 0, since only stock strictly below the safety level is topped up.
        const double expected = onHand < safety ? 2 * safety - onHand : 0;
        // QCOMPARE allows doubles a tiny relative difference, which shrinks to nothing at 0: where
        // nothing is needed the answer must be exactly 0.
        QCOMPARE(s["suggest_qty"].get<double>(), expected);
        (onHand < safety ? below : enough) += 1;
    }
    // The demo data holds both kinds, so both branches were checked.
    QVERIFY(below > 0);
    QVERIFY(enough > 0);
}

void DevServerReplenishTest::suggestionRefusals_data() {
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("field");
    QTest::newRow("no warehouse") << QByteArray("product_id=1") << 422 << u"warehouse_id"_s;
    QTest::newRow("warehouse of another store")
        << QByteArray("product_id=1&warehouse_id=4") << 422 << u"warehouse_id"_s;
    QTest::newRow("no product") << QByteArray("warehouse_id=2") << 422 << u"product_id"_s;
    // An unknown product is a 404 without a field, whereas the unknown variant in the next row is
    // a 422 that names variant_id.
    QTest::newRow("unknown product") << QByteArray("product_id=999999&warehouse_id=2") << 404 << QString();
    QTest::newRow("variant of another product")
        << QByteArray("product_id=1&warehouse_id=2&variant_id=999999") << 422 << u"variant_id"_s;
}

// The query is sent as written in the row, because suggestPath could not leave out a parameter.
void DevServerReplenishTest::suggestionRefusals() {
    QFETCH(QByteArray, query);
    QFETCH(int, status);
    QFETCH(QString, field);
    verifyRefusal(m_service.api->get("/api/pda/replenish/suggest?" + query.toStdString(), m_service.headers),
                  status, field.toStdString(), {});
}

// There is no status column: requestRefusals expects 422 for each row, even for the unknown
// product that the suggestion answers with 404.
void DevServerReplenishTest::requestRefusals_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    QTest::newRow("no lines") << QByteArray(R"({"warehouse_id":2,"items":[]})") << u"items"_s
                              << u"请先扫码添加需要补货的商品"_s;
    QTest::newRow("unknown product")
        << QByteArray(R"({"warehouse_id":2,"items":[{"product_id":999999,"request_qty":3}]})")
        << u"items.0.product_id"_s << u"商品不存在"_s;
    // The first line is acceptable and the second is not, so the expected field is items.1: line
    // numbers in field names count from 0.
    QTest::newRow("zero quantity")
        << QByteArray(
               R"({"warehouse_id":2,"items":[{"product_id":1,"request_qty":2},{"product_id":2,"request_qty":0}]})")
        << u"items.1.request_qty"_s << u"申请数量必须大于 0"_s;
    QTest::newRow("negative quantity")
        << QByteArray(R"({"warehouse_id":2,"items":[{"product_id":1,"request_qty":-1}]})")
        << u"items.0.request_qty"_s << u"申请数量必须大于 0"_s;
    QTest::newRow("no warehouse") << QByteArray(R"({"items":[{"product_id":1,"request_qty":1}]})")
                                  << u"warehouse_id"_s << u"请先选择仓库"_s;
    QTest::newRow("unknown warehouse")
        << QByteArray(R"({"warehouse_id":99,"items":[{"product_id":1,"request_qty":1}]})")
        << u"warehouse_id"_s << u"仓库不存在或不属于当前门店"_s;
}

// Nothing of a refused request is kept.
void DevServerReplenishTest::requestRefusals() {
    QFETCH(QByteArray, body);
    QFETCH(QString, field);
    QFETCH(QString, message);
    // Read anew for each row, so requests from the demo data or from earlier tests do not disturb
    // the comparison.
    const std::size_t before =
        m_service.api->get("/api/pda/replenish", m_service.headers).body["data"]["items"].size();
    verifyRefusal(m_service.api->post("/api/pda/replenish", body.toStdString(), m_service.headers), 422,
                  field.toStdString(), message.toStdString());
    // A refused post must not leave a request behind, not even one holding only its acceptable
    // lines, as the row with a zero quantity could.
    QCOMPARE(m_service.api->get("/api/pda/replenish", m_service.headers).body["data"]["items"].size(),
             before);
}

void DevServerReplenishTest::aRequestIsListedInItsWarehouseAndInTheDocumentsCentre() {
    // Fetched before the request is posted, so these are the figures the service should copy into
    // the first line, which is for the same product 3 and warehouse 2.
    const Json suggestion = m_service.api->get(suggestPath(3, 2), m_service.headers).body["data"];
    Json body = Json::object();
    body["warehouse_id"] = 2;
    // The two lines differ in product and quantity, so a swapped order would show in the checks
    // below. The second also has a cost price of 0, which must be accepted.
    body["items"] = Json::array({Json{{"product_id", 3}, {"request_qty", 12.5}, {"cost_price", 4.2}},
                                 Json{{"product_id", 5}, {"request_qty", 6}, {"cost_price", 0}}});
    const Reply created = m_service.api->post("/api/pda/replenish", body, m_service.headers);
    QCOMPARE(created.status, 201);
    const Json& request = created.body["data"];
    const std::int64_t id = request["id"].get<std::int64_t>();
    QCOMPARE(request["status"], "submitted");
    // rfind with position 0 can match only at the start, so this asks whether the number begins
    // with "BH".
    QVERIFY(request["request_no"].get<std::string>().rfind("BH", 0) == 0);
    QCOMPARE(request["items_count"].get<int>(), 2);
    // A fraction of a unit must come back as sent, not rounded to 12 or 13.
    QCOMPARE(request["items"][0]["request_qty"].get<double>(), 12.5);
    // The figures the request was made from travel with it to the reviewer.
    QCOMPARE(request["items"][0]["stock_qty"], suggestion["stock_qty"]);
    QCOMPARE(request["items"][0]["suggest_qty"], suggestion["suggest_qty"]);

    const Reply mine = m_service.api->get("/api/pda/replenish?warehouse_id=2", m_service.headers);
    QCOMPARE(mine.status, 200);
    // The request just made must come first, which shows that the history runs from the newest to
    // the oldest.
    QCOMPARE(mine.body["data"]["items"][0]["id"].get<std::int64_t>(), id);
    QCOMPARE(mine.body["data"]["items"][0]["items_count"].get<int>(), 2);
    // The seeded history of the warehouse comes after it.
    QVERIFY(mine.body["data"]["items"].size() > 1);
    for (const Json& row : mine.body["data"]["items"])
        QCOMPARE(row["warehouse_id"].get<std::int64_t>(), 2);
    // The filter must work both ways: the request appears under warehouse 2 and not under
    // warehouse 1.
    QVERIFY(!listHolds(
        m_service.api->get("/api/pda/replenish?warehouse_id=1", m_service.headers).body["data"]["items"],
        id));
    verifyRefusal(m_service.api->get("/api/pda/replenish?warehouse_id=4", m_service.headers), 422,
                  "warehouse_id", {});

    const Reply listed = m_service.api->get("/api/pda/documents?type=replenish&page=1", m_service.headers);
    QCOMPARE(listed.status, 200);
    // The documents centre calls the number "no" where the request itself has "request_no"; both
    // must hold the same value.
    QCOMPARE(listed.body["data"]["items"][0]["no"], request["request_no"]);
    QCOMPARE(listed.body["data"]["items"][0]["type_name"], "补货申请");
    const Reply detail =
        m_service.api->get("/api/pda/documents/replenish/" + std::to_string(id), m_service.headers);
    QCOMPARE(detail.status, 200);
    QCOMPARE(detail.body["data"]["warehouse"]["id"].get<std::int64_t>(), 2);
    // Index 1 is the second line as posted, product 5 with quantity 6, so the detail keeps the
    // order of the lines.
    QCOMPARE(detail.body["data"]["items"][1]["request_qty"].get<double>(), 6.0);
    QCOMPARE(detail.body["data"]["items"][1]["product"]["id"].get<std::int64_t>(), 5);
}

TALLYPORT_GUILESS_TEST(DevServerReplenishTest)
#include "devserver_replenish_test.moc"

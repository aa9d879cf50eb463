// The storage-location endpoints of erp-devserver against the real program:
// the list of a warehouse, saving a new or edited location with the service's
// refusals, and finding the location a shelf barcode is bound to.
#include "devserver_client.h"
#include "test_registry.h"

#include <QTemporaryDir>

using namespace devserver_client;

namespace {
// Holds the four keys a save is made from, with no id, so the service answers such a post with 201
// and a new location; the edit test adds the id itself.
Json locationBody(std::int64_t warehouseId, const std::string& code, const std::string& barcode) {
    Json body = Json::object();
    body["warehouse_id"] = warehouseId;
    body["code"] = code;
    body["barcode"] = barcode;
    body["name"] = "";
    return body;
}

// The barcode goes into the query as it stands, without percent-encoding. Callers must keep to
// characters such as those in "KW-C0902"; a space or "&" would alter the request.
std::string scanPath(const std::string& barcode) {
    return "/api/pda/locations/scan?barcode=" + barcode;
}
} // namespace

// All tests share one signed-in service, and what one of them saves stays for the next. Qt Test
// runs the slots in the order they are declared, so new rows need codes and barcodes that no other
// test uses.
class DevServerLocationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void aWarehouseListsItsOwnLocations();
    void aLocationIsCreatedFoundAndEdited();
    void saveRefusals_data();
    void saveRefusals();
    void scanRefusals_data();
    void scanRefusals();

private:
    SignedInService m_service;
};

void DevServerLocationsTest::initTestCase() {
    QVERIFY2(m_service.start(), "erp-devserver did not start or refused the demo account");
}

void DevServerLocationsTest::cleanupTestCase() {
    QVERIFY2(m_service.server.stop(), "erp-devserver did not exit cleanly");
}

void DevServerLocationsTest::aWarehouseListsItsOwnLocations() {
    const Reply r = m_service.api->get("/api/pda/locations?warehouse_id=2", m_service.headers);
    QCOMPARE(r.status, 200);
    const Json& rows = r.body["data"]["items"];
    // An empty list would get through the loop below without one comparison, and rows[0] further
    // down needs a first element.
    QVERIFY(rows.is_array() && !rows.empty());
    for (const Json& row : rows) {
        QCOMPARE(row["warehouse_id"].get<std::int64_t>(), std::int64_t{2});
        QCOMPARE(row["warehouse_name"], "人民路店门店仓");
    }
    // The keys the terminal reads and writes back, in this order.
    std::vector<std::string> keys;
    // The expected order is not alphabetical, so the comparison can only hold with a Json type
    // that keeps insertion order; a sorting one would put "barcode" first.
    for (const auto& [key, value] : rows[0].items())
        keys.push_back(key);
    QCOMPARE(keys,
             (std::vector<std::string>{"id", "warehouse_id", "warehouse_name", "code", "barcode", "name"}));

    // A warehouse outside the signed-in store is refused by field name and does not come back as
    // an empty list.
    verifyRefusal(m_service.api->get("/api/pda/locations?warehouse_id=3", m_service.headers), 422,
                  "warehouse_id", {});
}

void DevServerLocationsTest::aLocationIsCreatedFoundAndEdited() {
    // A shelf without its own label is bound to its number.
    const Reply created =
        m_service.api->post("/api/pda/locations", locationBody(2, "C-09-01", ""), m_service.headers);
    QCOMPARE(created.status, 201);
    // The whole row is kept, so that the scan below can be compared with it in every key, the id
    // included.
    const Json location = created.body["data"];
    QCOMPARE(location["barcode"], "C-09-01");
    QCOMPARE(location["warehouse_name"], "人民路店门店仓");

    const Reply found = m_service.api->get(scanPath("C-09-01"), m_service.headers);
    QCOMPARE(found.status, 200);
    QCOMPARE(found.body["data"]["location"], location);

    Json edit = Json::object();
    edit["id"] = location["id"];
    // update() overwrites only the keys it is given. locationBody has no id, so the id set above
    // survives and makes this post an edit.
    edit.update(locationBody(2, "C-09-02", "KW-C0902"));
    edit["name"] = "冷柜旁";
    const Reply edited = m_service.api->post("/api/pda/locations", edit, m_service.headers);
    QCOMPARE(edited.status, 200);
    // The same id shows that the row was changed in place and no second one was made.
    QCOMPARE(edited.body["data"]["id"], location["id"]);
    QCOMPARE(edited.body["data"]["code"], "C-09-02");
    QCOMPARE(edited.body["data"]["name"], "冷柜旁");

    // The edit replaced the barcode, so the old one must be free again: "C-09-01" is no longer
    // found, while "KW-C0902" leads to the edited row.
    QCOMPARE(m_service.api->get(scanPath("C-09-01"), m_service.headers).status, 404);
    QCOMPARE(m_service.api->get(scanPath("KW-C0902"), m_service.headers).body["data"]["location"],
             edited.body["data"]);
    // Saving it again unchanged is no clash with itself.
    QCOMPARE(m_service.api->post("/api/pda/locations", edit, m_service.headers).status, 200);
}

// Each row spoils one thing and keeps the rest acceptable, so the field named in the answer can
// have only one cause. Barcodes that begin with "KW-X" are looked up again by saveRefusals and
// must not be bound by anything else.
void DevServerLocationsTest::saveRefusals_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("field");
    QTest::newRow("blank number") << QByteArray(
                                         R"({"warehouse_id":2,"code":"  ","barcode":"KW-X1","name":""})")
                                  << 422 << u"code"_s;
    QTest::newRow("number taken in the warehouse")
        << QByteArray(R"({"warehouse_id":2,"code":"A-01-01","barcode":"KW-X2","name":""})") << 422
        << u"code"_s;
    QTest::newRow("barcode bound elsewhere")
        << QByteArray(R"({"warehouse_id":2,"code":"Z-01-01","barcode":"CK001-A-01-01","name":""})") << 422
        << u"barcode"_s;
    // A blank barcode falls back to the number, here "CK001-A-01-01", which is already a bound
    // barcode. The refusal therefore names the barcode, although the number is what was sent.
    QTest::newRow("blank barcode takes a number bound elsewhere")
        << QByteArray(R"({"warehouse_id":2,"code":"CK001-A-01-01","barcode":"","name":""})") << 422
        << u"barcode"_s;
    QTest::newRow("no warehouse") << QByteArray(R"({"code":"Z-01-02","barcode":"KW-X3","name":""})") << 422
                                  << u"warehouse_id"_s;
    QTest::newRow("unknown warehouse")
        << QByteArray(R"({"warehouse_id":99,"code":"Z-01-03","barcode":"KW-X4","name":""})") << 422
        << u"warehouse_id"_s;
    QTest::newRow("warehouse of another store")
        << QByteArray(R"({"warehouse_id":3,"code":"Z-01-04","barcode":"KW-X5","name":""})") << 422
        << u"warehouse_id"_s;
    // An id that is not found is a 404 without a field, unlike the 422 answers above.
    QTest::newRow("unknown id")
        << QByteArray(R"({"id":999999,"warehouse_id":2,"code":"Z-01-05","barcode":"KW-X6","name":""})") << 404
        << QString();
}

void DevServerLocationsTest::saveRefusals() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, field);
    const Reply r = m_service.api->post("/api/pda/locations", body.toStdString(), m_service.headers);
    verifyRefusal(r, status, field.toStdString(), {});
    // Nothing was saved on the way.
    const Json sent = Json::parse(body.toStdString());
    const std::string barcode = sent.value("barcode", std::string());
    // Only the made-up "KW-X" barcodes can prove that nothing was saved. "CK001-A-01-01" is bound
    // before the test, so a lookup of it would succeed either way.
    if (!barcode.empty() && barcode.rfind("KW-X", 0) == 0)
        QCOMPARE(m_service.api->get(scanPath(barcode), m_service.headers).status, 404);
}

void DevServerLocationsTest::scanRefusals_data() {
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("unbound") << u"NOPE-1"_s << 404 << u"条码 NOPE-1 未绑定库位"_s;
    // The answer has the same status and wording as for an unbound code, so it does not give away
    // that another store uses the barcode.
    QTest::newRow("in a warehouse of another store")
        << u"CK102-A-01-01"_s << 404 << u"条码 CK102-A-01-01 未绑定库位"_s;
    // The null string leaves the query at "barcode=". That counts as bad input with 422, not as a
    // barcode that was looked for and not found.
    QTest::newRow("empty") << QString() << 422 << u"请扫描库位条码"_s;
}

void DevServerLocationsTest::scanRefusals() {
    QFETCH(QString, barcode);
    QFETCH(int, status);
    QFETCH(QString, message);
    verifyRefusal(m_service.api->get(scanPath(barcode.toStdString()), m_service.headers), status, {},
                  message.toStdString());
}

TALLYPORT_GUILESS_TEST(DevServerLocationsTest)
#include "devserver_locations_test.moc"

// The endpoints of the ERP list modules against the real erp-devserver: the
// product list and product form, categories and suppliers, and purchase
// orders (the list, one order, and creating one, also twice with one key).
#include "devserver_client.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QUrl>

#include <cmath>
#include <set>

using namespace devserver_client;

namespace {
// The statuses a listed order may carry; purchasesPageNewestFirstAndSearch looks each row's status
// up here, so a status new to the service must be added or that test fails.
const std::set<std::string> kPurchaseStatuses{"draft",    "pending",   "approved",
                                              "received", "completed", "cancelled"};

// Anything but a string, null included, gives an empty string where a bare get would throw, so a
// wrong type shows up as a failed comparison in the calling test.
std::string text(const Json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

// A product the form would send for store 1, with codes no other product has.
Json productBody(const std::string& codes) {
    // Twelve digits in "codes" make a 13-digit barcode: "000000000017" gives barcode
    // "2000000000017" and code "T-000000000017". Created products stay in the running service, so
    // each test needs digits of its own; productSaveRefusals relies on nobody creating a product
    // with "000000000031".
    return Json{{"store_id", 1},          {"name", "测试柚子茶"},
                {"barcode", "2" + codes}, {"product_code", "T-" + codes},
                {"spec", "1kg"},          {"unit", "瓶"},
                {"cost_price", 21.5},     {"retail_price", 32.9},
                {"desc_cn", "冬季热饮"},  {"status", true},
                {"category_id", 3}};
}

Json purchaseLine(std::int64_t productId, double quantity, double price) {
    // The subtotal is rounded to whole cents while the price goes out unrounded: 3 × 0.333 = 0.999
    // becomes 99.9 cents, rounds to 100 and is sent as 1.00.
    return Json{{"product_id", productId},
                {"quantity", quantity},
                {"unit_price", price},
                {"subtotal", std::round(quantity * price * 100.0) / 100.0}};
}

// Two lines into the central warehouse from supplier 1; the total is the sum of the lines.
Json purchaseBody() {
    // The subtotals are 264.00 and 1.00. The second line has a price finer than a cent, to
    // exercise the rounding, and only it gets a unit name, so that both ways of filling the unit
    // are covered.
    Json items = Json::array({purchaseLine(1, 10, 26.4), purchaseLine(3, 3, 0.333)});
    items[1]["unit_name"] = "箱";
    // The total is written out, not computed, so a change to a line above needs the same change
    // here, and in the "total off by two cents" row; otherwise the service refuses the order for
    // its total.
    return Json{
        {"warehouse_id", 1}, {"supplier_id", 1}, {"total_amount", 265.0}, {"notes", ""}, {"items", items}};
}

// A query value as a URL carries it.
std::string encoded(const std::string& value) {
    // Each UTF-8 byte outside the unreserved characters becomes a %XX group, so "乳业" goes out as
    // "%E4%B9%B3%E4%B8%9A". Names need this; the barcodes, codes and order numbers searched for
    // below are put into the query as they are.
    return QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString();
}

// The number of matches over all pages, not the rows in this reply, so it can be compared before
// and after a request whatever the page size. Only list replies carry it.
std::int64_t totalOf(const Reply& r) {
    return r.body["meta"]["total"].get<std::int64_t>();
}
} // namespace

// All tests talk to one service started once, and what one creates is still there for the next. Qt
// Test runs the slots in the order declared, which matters: the purchase paging test expects the
// orders to fit on two pages and so comes before the tests that add orders. Tests after those
// compare counts with one taken just before, not with fixed numbers.
class DevServerErpListsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void productsPageAndSearch();
    void aProductIsCreatedAndEdited();
    // Qt Test calls the slot with the "_data" suffix first and then runs productSaveRefusals once
    // for each row it added.
    void productSaveRefusals_data();
    void productSaveRefusals();
    void categoriesAndSuppliersAreListed();
    void purchasesPageNewestFirstAndSearch();
    void aPurchaseIsCreatedListedFirstAndShown();
    void purchaseRefusals_data();
    void purchaseRefusals();
    void aRepeatedCreationKeyGivesTheSamePurchase();

private:
    // Holds the server, the client and the signed-in headers for the whole class. Tests that need
    // another store or an extra header build their own Headers and leave these as they are, since
    // later tests send them too.
    SignedInService m_service;
};

void DevServerErpListsTest::initTestCase() {
    // A failure here keeps Qt Test from running any of the test slots, so they may use the client
    // without checking it.
    QVERIFY2(m_service.start(), "erp-devserver did not start or refused the demo account");
}

void DevServerErpListsTest::cleanupTestCase() {
    QVERIFY2(m_service.server.stop(), "erp-devserver did not exit cleanly");
}

void DevServerErpListsTest::productsPageAndSearch() {
    const Reply first = m_service.api->get("/api/products?per_page=40", m_service.headers);
    const Reply second = m_service.api->get("/api/products?per_page=40&page=2", m_service.headers);
    QCOMPARE(first.status, 200);
    QCOMPARE(second.status, 200);
    QVERIFY2(totalOf(first) >= 3000, std::to_string(totalOf(first)).c_str());
    // The page count is the total divided by 40, rounded up: 3000 products give 3039 / 40 = 75
    // pages, 3001 give 3040 / 40 = 76.
    QCOMPARE(second.body["meta"]["last_page"].get<std::int64_t>(), (totalOf(first) + 39) / 40);
    QCOMPARE(second.body["data"].size(), std::size_t(40));
    // The ids of page one go in first; an insert that reports false on page two means the same
    // product was listed on both pages.
    std::set<std::int64_t> ids;
    for (const Json& row : first.body["data"])
        ids.insert(row["id"].get<std::int64_t>());
    for (const Json& row : second.body["data"]) {
        QVERIFY(ids.insert(row["id"].get<std::int64_t>()).second);
        QVERIFY(row["name"].is_string() && row["barcode"].is_string() && row["product_code"].is_string());
        QVERIFY(row["unit"].is_string() && row["spec"].is_string());
        QVERIFY(row["retail_price"].is_number() && row["cost_price"].is_number());
        QVERIFY(row["instock"].is_number());
        QVERIFY(row["status"].is_boolean());
        // The category comes twice in a row, as an object and as a flat name, and the two must
        // agree.
        QCOMPARE(row["category"]["name"], row["category_name"]);
        QVERIFY(row["category"]["id"].is_number_integer());
    }

    // The generated assortment: the last page holds products of its own, each
    // found by its barcode, by its code and, with its fellows, by its name.
    const Reply last = m_service.api->get("/api/products?per_page=40&page=" +
                                              std::to_string(second.body["meta"]["last_page"].get<int>()),
                                          m_service.headers);
    const Json product = last.body["data"].back();
    // Both values must lead to this one product, so a total of 1 also shows that no other product
    // matches them.
    for (const char* key : {"barcode", "product_code"}) {
        const Reply found =
            m_service.api->get("/api/products?search=" + text(product[key]), m_service.headers);
        QCOMPARE(found.status, 200);
        QCOMPARE(totalOf(found), 1);
        QCOMPARE(found.body["data"][0]["id"], product["id"]);
    }
    const std::string name = text(product["name"]);
    // The page size is set high so that all matches fit on one page; the comparison of total and
    // row count below fails if the name ever matches more products than a page returns.
    const Reply byName =
        m_service.api->get("/api/products?per_page=500&search=" + encoded(name), m_service.headers);
    QVERIFY(totalOf(byName) > 1);
    QCOMPARE(std::size_t(totalOf(byName)), byName.body["data"].size());
    for (const Json& row : byName.body["data"])
        QVERIFY2(text(row["name"]).find(name) != std::string::npos, text(row["name"]).c_str());
}

void DevServerErpListsTest::aProductIsCreatedAndEdited() {
    const Json body = productBody("000000000017");
    const Reply created = m_service.api->post("/api/products", body, m_service.headers);
    QCOMPARE(created.status, 201);
    // A reference into "created", which therefore has to stay alive as long as the product is
    // read.
    const Json& product = created.body["data"];
    const std::int64_t id = product["id"].get<std::int64_t>();
    // The key is the failure message, so a failed run names the field that did not come back as
    // sent.
    for (const char* key : {"name", "barcode", "product_code", "spec", "unit", "cost_price", "retail_price",
                            "desc_cn", "status", "category_id"})
        QVERIFY2(product[key] == body[key], key);
    // The form sent only the id 3; the name is looked up by the service.
    QCOMPARE(product["category"]["name"], "酒水饮料");
    // Stock is not part of the form, and a new product starts with none.
    QCOMPARE(product["instock"], 0);
    // The number is the "2" of productBody followed by the digits given above.
    const Reply listed = m_service.api->get("/api/products?search=2000000000017", m_service.headers);
    QCOMPARE(totalOf(listed), 1);
    QCOMPARE(listed.body["data"][0]["id"].get<std::int64_t>(), id);

    // An edit without "category_id" keeps the category; its own barcode is no clash.
    Json edit = body;
    edit.erase("category_id");
    edit["name"] = "测试蜂蜜柚子茶";
    edit["status"] = false;
    edit["retail_price"] = 29.9;
    edit["desc_cn"] = "";
    // The same path serves the edit, the reading back and the two attempts from store 2.
    const std::string path = "/api/products/" + std::to_string(id);
    const Reply edited = m_service.api->put(path, edit, m_service.headers);
    QCOMPARE(edited.status, 200);
    QCOMPARE(edited.body["data"]["name"], "测试蜂蜜柚子茶");
    QCOMPARE(edited.body["data"]["status"], false);
    QCOMPARE(edited.body["data"]["retail_price"], 29.9);
    QCOMPARE(edited.body["data"]["category_id"], 3);
    // Read again with a request of its own, which shows that the edit was stored and not just
    // echoed in the reply to the PUT.
    QCOMPARE(m_service.api->get(path, m_service.headers).body["data"]["name"], "测试蜂蜜柚子茶");

    // Without a code the service gives one; the product is store 1's, so
    // store 2 neither sees nor edits it.
    Json uncoded = productBody("000000000024");
    uncoded["product_code"] = "";
    const Reply coded = m_service.api->post("/api/products", uncoded, m_service.headers);
    QCOMPARE(coded.status, 201);
    QVERIFY(QString::fromStdString(text(coded.body["data"]["product_code"]))
                .contains(QRegularExpression(u"^SP\\d{6}$"_s)));
    // substr(7) cuts the seven characters of "Bearer " off the header value, leaving the token,
    // which is then sent for store 2. The headers must hold "Authorization", as the result of find
    // is used unchecked.
    const Headers store2 = bearer(m_service.headers.find("Authorization")->second.substr(7), "2");
    QCOMPARE(m_service.api->get(path, store2).status, 404);
    // The body has to name store 2 as well. With store 1 left in it, the edit could be refused for
    // a store that differs from the current one, and the 404 for a product out of sight would not
    // be tested.
    edit["store_id"] = 2;
    QCOMPARE(m_service.api->put(path, edit, store2).status, 404);
}

// "patch" holds the fields that replace those of a valid productBody, so each row is wrong in one
// point only. "edit" picks a PUT to product 2 over a POST, and "field" and "message" are what the
// refusal must report.
void DevServerErpListsTest::productSaveRefusals_data() {
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    // A name of blanks alone counts as no name.
    QTest::newRow("no name") << false << QByteArray(R"({"name":"  "})") << u"name"_s << u"商品名称不能为空"_s;
    QTest::newRow("edit without a name")
        << true << QByteArray(R"({"name":null})") << u"name"_s << u"商品名称不能为空"_s;
    QTest::newRow("barcode of another product")
        << false << QByteArray(R"({"barcode":"@1"})") << u"barcode"_s << u"条码已被其他商品使用"_s;
    QTest::newRow("edit to the barcode of another product")
        << true << QByteArray(R"({"barcode":"@1"})") << u"barcode"_s << u"条码已被其他商品使用"_s;
    QTest::newRow("code of another product") << false << QByteArray(R"({"product_code":"ly0001"})")
                                             << u"product_code"_s << u"商品编码已被其他商品使用"_s;
    QTest::newRow("negative cost price")
        << false << QByteArray(R"({"cost_price":-0.01})") << u"cost_price"_s << u"进价不能为负"_s;
    QTest::newRow("negative retail price")
        << true << QByteArray(R"({"retail_price":-5})") << u"retail_price"_s << u"零售价不能为负"_s;
    QTest::newRow("unknown category")
        << false << QByteArray(R"({"category_id":999})") << u"category_id"_s << u"分类不存在"_s;
    // The request headers stay those of store 1, so the store in the body contradicts them.
    QTest::newRow("another store") << false << QByteArray(R"({"store_id":2})") << u"store_id"_s
                                   << u"只能维护当前门店的商品"_s;
    QTest::newRow("edit for another store")
        << true << QByteArray(R"({"store_id":3})") << u"store_id"_s << u"只能维护当前门店的商品"_s;
}

void DevServerErpListsTest::productSaveRefusals() {
    QFETCH(bool, edit);
    QFETCH(QByteArray, patch);
    QFETCH(QString, field);
    QFETCH(QString, message);
    // Not const, because the "@1" placeholder is replaced below by a barcode that is known only
    // once the service runs.
    Json change = Json::parse(patch.toStdString());
    // "@1": the barcode of demo product 1.
    if (change.contains("barcode") && change["barcode"] == "@1")
        change["barcode"] = m_service.api->get("/api/products/1", m_service.headers).body["data"]["barcode"];
    Json body = productBody("000000000031");
    // Keys of the patch overwrite those of the body one by one; a key the patch lacks keeps its
    // valid value.
    for (auto it = change.begin(); it != change.end(); ++it)
        body[it.key()] = it.value();
    // Edits go to demo product 2, which the refusal leaves as it was.
    const std::string path = edit ? "/api/products/2" : "/api/products";
    // Taken before the request and compared as a whole object afterwards, so a refused edit that
    // still changed any field returned for product 2 would be noticed.
    const Json before = m_service.api->get("/api/products/2", m_service.headers).body["data"];
    const Reply r = edit ? m_service.api->put(path, body, m_service.headers)
                         : m_service.api->post(path, body, m_service.headers);
    verifyRefusal(r, 422, field.toStdString(), message.toStdString());
    QCOMPARE(m_service.api->get("/api/products/2", m_service.headers).body["data"], before);
    // Covers the creating rows, where product 2 says nothing: no product may be found under the
    // code the body carried.
    QCOMPARE(totalOf(m_service.api->get("/api/products?search=T-000000000031", m_service.headers)), 0);
}

void DevServerErpListsTest::categoriesAndSuppliersAreListed() {
    const Reply categories = m_service.api->get("/api/categories", m_service.headers);
    QCOMPARE(categories.status, 200);
    // The eight categories and twelve suppliers are the demo data, and the first category is
    // checked by name, so a change to that data or its order has to be made here too.
    QCOMPARE(categories.body["data"].size(), std::size_t(8));
    QCOMPARE(categories.body["data"][0]["name"], "粮油调味");
    for (const Json& row : categories.body["data"])
        QVERIFY(row["id"].is_number_integer() && row["name"].is_string());

    const Reply suppliers = m_service.api->get("/api/suppliers?per_page=200", m_service.headers);
    QCOMPARE(suppliers.status, 200);
    QCOMPARE(totalOf(suppliers), 12);
    QCOMPARE(suppliers.body["data"].size(), std::size_t(12));
    for (const Json& row : suppliers.body["data"])
        QVERIFY(row["id"].is_number_integer() && !text(row["name"]).empty());
    // A page stops at 200 whatever is asked; the search covers the name.
    QCOMPARE(m_service.api->get("/api/suppliers?per_page=5000", m_service.headers).body["meta"]["per_page"],
             200);
    const Reply found = m_service.api->get("/api/suppliers?search=" + encoded("乳业"), m_service.headers);
    QCOMPARE(totalOf(found), 1);
    QCOMPARE(found.body["data"][0]["name"], "绍兴牧歌乳业有限公司");
    // Without a token, or for another company's store, nothing is listed.
    QCOMPARE(m_service.api->get("/api/suppliers").status, 401);
    // The token is the good one, only the store is wrong, hence 403 and not the 401 of a request
    // without a token. Store 2, used in the product test, is open to this account and gives 404
    // for a single product instead.
    const Headers store3 = bearer(m_service.headers.find("Authorization")->second.substr(7), "3");
    QCOMPARE(m_service.api->get("/api/categories", store3).status, 403);
}

void DevServerErpListsTest::purchasesPageNewestFirstAndSearch() {
    const Reply first = m_service.api->get("/api/purchases", m_service.headers);
    QCOMPARE(first.status, 200);
    QCOMPARE(first.body["meta"]["per_page"], 30);
    QVERIFY2(totalOf(first) > 30, std::to_string(totalOf(first)).c_str());
    const Reply second = m_service.api->get("/api/purchases?page=2", m_service.headers);
    // Holds only while there are at most 60 orders: with 45, page two has 45 - 30 = 15 rows, but
    // with 70 it would be full at 30 and not 40.
    QCOMPARE(second.body["data"].size(), std::size_t(totalOf(first) - 30));
    // Timestamps are compared as text, which follows time because every part has a fixed width
    // with leading zeros: "2024-09-30 …" sorts before "2024-10-01 …". "9999" sorts after any real
    // date, so the first row passes.
    std::string previous = "9999";
    std::set<std::string> statuses;
    int owing = 0;
    // "previous" is carried from one page to the next, so the order is checked across the page
    // break as well.
    for (const Reply* page : {&first, &second}) {
        for (const Json& row : page->body["data"]) {
            const std::string created = text(row["created_at"]);
            QVERIFY(QString::fromStdString(created).contains(
                QRegularExpression(u"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"_s)));
            // Equal times are allowed, as several orders may fall in the same second.
            QVERIFY2(created <= previous, created.c_str());
            previous = created;
            QVERIFY(kPurchaseStatuses.count(text(row["status"])));
            statuses.insert(text(row["status"]));
            QCOMPARE(row["supplier"]["name"], row["supplier_name"]);
            QVERIFY(row["warehouse_id"] == 1 || row["warehouse_id"] == 2); // what store 1 sees
            QVERIFY(row["item_count"].get<int>() >= 1);
            // The debt is the total less what was paid, to within half a cent: 100 with 40 paid
            // must show 60. A debt of exactly 0 is accepted whatever the other two amounts are.
            const double debt = row["debt_amount"].get<double>();
            QVERIFY(std::abs(row["total_amount"].get<double>() - row["paid_amount"].get<double>() - debt) <
                        0.005 ||
                    debt == 0);
            // Counts debts of a cent or more; the limit just under half a cent keeps a
            // floating-point remainder from counting as owing.
            owing += debt > 0.004 ? 1 : 0;
        }
    }
    QVERIFY(statuses.count("draft") && statuses.count("pending") && statuses.count("completed"));
    QVERIFY(owing > 0);

    // By number: that order alone; by supplier: only that supplier's orders.
    const Json& wanted = second.body["data"][0];
    // The order comes from page two, so the search has to find one that the plain first page does
    // not show.
    const Reply byNumber =
        m_service.api->get("/api/purchases?search=" + text(wanted["order_no"]), m_service.headers);
    QCOMPARE(totalOf(byNumber), 1);
    QCOMPARE(byNumber.body["data"][0]["id"], wanted["id"]);
    const Reply bySupplier = m_service.api->get(
        "/api/purchases?per_page=100&search=" + encoded(text(wanted["supplier_name"])), m_service.headers);
    QVERIFY(totalOf(bySupplier) >= 1);
    for (const Json& row : bySupplier.body["data"])
        QCOMPARE(row["supplier_name"], wanted["supplier_name"]);
}

void DevServerErpListsTest::aPurchaseIsCreatedListedFirstAndShown() {
    const Json body = purchaseBody();
    const Reply created = m_service.api->post("/api/purchases", body, m_service.headers);
    QCOMPARE(created.status, 201);
    const Json& order = created.body["data"];
    // The body names no status; the service sets it.
    QCOMPARE(order["status"], "pending");
    QVERIFY(
        QString::fromStdString(text(order["order_no"])).contains(QRegularExpression(u"^CG\\d{8}-\\d{4}$"_s)));
    QCOMPARE(order["total_amount"], 265.0);
    QCOMPARE(order["supplier"]["id"], 1);

    const Reply listed = m_service.api->get("/api/purchases", m_service.headers);
    QCOMPARE(listed.body["data"][0]["id"], order["id"]);
    // Counts the lines of the order, not the 13 pieces on them.
    QCOMPARE(listed.body["data"][0]["item_count"], 2);

    const Reply shown = m_service.api->get(
        "/api/purchases/" + std::to_string(order["id"].get<std::int64_t>()), m_service.headers);
    QCOMPARE(shown.status, 200);
    const Json& items = shown.body["data"]["items"];
    QCOMPARE(items.size(), std::size_t(2));
    // Compares by position, so the service must return the lines in the order they were sent.
    for (std::size_t i = 0; i < 2; ++i) {
        QCOMPARE(items[i]["product_id"], body["items"][i]["product_id"]);
        QCOMPARE(items[i]["quantity"].get<double>(), body["items"][i]["quantity"].get<double>());
        // The price must come back as 0.333, not rounded to cents, though its subtotal is 1.00.
        QCOMPARE(items[i]["unit_price"], body["items"][i]["unit_price"]);
        QCOMPARE(items[i]["subtotal"], body["items"][i]["subtotal"]);
        QCOMPARE(items[i]["product"]["id"], body["items"][i]["product_id"]);
    }
    // A line without a unit takes the product's.
    QCOMPARE(items[0]["unit_name"], items[0]["product"]["unit"]);
    QCOMPARE(items[1]["unit_name"], "箱");
    QCOMPARE(m_service.api->get("/api/purchases/999999", m_service.headers).status, 404);
}

// Each patch is laid over purchaseBody, and "items" replaces both lines at once. Rows that bring
// their own item therefore bring a matching "total_amount" too, so that the line is the only thing
// wrong. The number in a field such as "items.0.quantity" is the line's index, counted from 0.
void DevServerErpListsTest::purchaseRefusals_data() {
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown warehouse")
        << QByteArray(R"({"warehouse_id":99})") << u"warehouse_id"_s << u"仓库不存在或不属于当前门店"_s;
    // Gets the same message as a warehouse that does not exist.
    QTest::newRow("another store's warehouse")
        << QByteArray(R"({"warehouse_id":4})") << u"warehouse_id"_s << u"仓库不存在或不属于当前门店"_s;
    QTest::newRow("unknown supplier")
        << QByteArray(R"({"supplier_id":999})") << u"supplier_id"_s << u"供应商不存在"_s;
    QTest::newRow("no items") << QByteArray(R"({"items":[]})") << u"items"_s << u"请至少添加一个商品"_s;
    QTest::newRow("unknown product")
        << QByteArray(
               R"({"items":[{"product_id":999999,"quantity":1,"unit_price":1,"subtotal":1}],"total_amount":1})")
        << u"items.0.product_id"_s << u"商品不存在"_s;
    QTest::newRow("no quantity")
        << QByteArray(
               R"({"items":[{"product_id":1,"quantity":0,"unit_price":1,"subtotal":0}],"total_amount":0})")
        << u"items.0.quantity"_s << u"数量必须大于 0"_s;
    QTest::newRow("negative price")
        << QByteArray(
               R"({"items":[{"product_id":1,"quantity":2,"unit_price":-1,"subtotal":-2}],"total_amount":-2})")
        << u"items.0.unit_price"_s << u"单价不能为负"_s;
    // The lines still add up to 265.00; only the stated total differs.
    QTest::newRow("total off by two cents")
        << QByteArray(R"({"total_amount":265.02})") << u"total_amount"_s << u"采购金额与明细合计不符"_s;
}

void DevServerErpListsTest::purchaseRefusals() {
    QFETCH(QByteArray, patch);
    QFETCH(QString, field);
    QFETCH(QString, message);
    Json body = purchaseBody();
    const Json change = Json::parse(patch.toStdString());
    for (auto it = change.begin(); it != change.end(); ++it)
        body[it.key()] = it.value();
    // Counted afresh for each row, since orders made by other tests are in the list too.
    const std::int64_t before = totalOf(m_service.api->get("/api/purchases", m_service.headers));
    verifyRefusal(m_service.api->post("/api/purchases", body, m_service.headers), 422, field.toStdString(),
                  message.toStdString());
    QCOMPARE(totalOf(m_service.api->get("/api/purchases", m_service.headers)), before);
}

// A terminal that lost the answer sends the order again with the same
// "Idempotency-Key": it gets the order the first request made, never a second.
void DevServerErpListsTest::aRepeatedCreationKeyGivesTheSamePurchase() {
    const std::int64_t before = totalOf(m_service.api->get("/api/purchases", m_service.headers));
    // A copy, because a key left in the shared headers would go out with every later request,
    // including the unkeyed one at the end.
    Headers keyed = m_service.headers;
    keyed.emplace("Idempotency-Key", "3f6c1a9e-0b7d-4e2f-8a15-c9d04e7b6a21");
    Json body = purchaseBody();
    const Reply first = m_service.api->post("/api/purchases", body, keyed);
    QCOMPARE(first.status, 201);
    // The second body differs on purpose: it is the key, not equal content, that leads back to the
    // first order.
    body["notes"] = "重发";
    const Reply again = m_service.api->post("/api/purchases", body, keyed);
    // The repeat is answered with 201 like the first request, so the sender need not tell the two
    // apart.
    QCOMPARE(again.status, 201);
    QCOMPARE(again.body["data"]["id"], first.body["data"]["id"]);
    QCOMPARE(again.body["data"]["order_no"], first.body["data"]["order_no"]);
    // Two requests, one more order.
    QCOMPARE(totalOf(m_service.api->get("/api/purchases", m_service.headers)), before + 1);
    // Without the key the same order is a new one.
    const Reply unkeyed = m_service.api->post("/api/purchases", body, m_service.headers);
    QCOMPARE(unkeyed.status, 201);
    QVERIFY(unkeyed.body["data"]["id"] != first.body["data"]["id"]);
}

TALLYPORT_GUILESS_TEST(DevServerErpListsTest)
#include "devserver_erp_lists_test.moc"

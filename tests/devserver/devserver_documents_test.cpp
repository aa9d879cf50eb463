// The warehouse document endpoints of erp-devserver (count tasks, receipts,
// picks, adjustments) against the real program: what the terminal sends, the
// envelopes it unwraps, and the statuses its offline replay relies on
// (409 for an operation already applied, 422 with "errors" for a refused body).
#include "devserver_client.h"
#include "test_registry.h"

#include <QTemporaryDir>

#include <map>

using namespace devserver_client;

namespace {
// The stock of one product in one warehouse, 0 when it has no stock row.
double stockOf(const Api& api, const Headers& headers, std::int64_t warehouseId, std::int64_t productId) {
    const Reply r = api.get("/api/stock?warehouse_id=" + std::to_string(warehouseId) +
                                "&product_id=" + std::to_string(productId),
                            headers);
    // Any status other than 200 also reads as 0, so a failed request looks the same as a product
    // without stock.
    if (r.status != 200 || r.body["data"].empty())
        return 0;
    // The query names one warehouse and one product, so the first row is the one wanted.
    return r.body["data"][0]["quantity"].get<double>();
}

// Joins a path around a numeric id: idPath("/api/pda/picks/", 7, "/scan") gives
// "/api/pda/picks/7/scan".
std::string idPath(const char* prefix, std::int64_t id, const char* suffix = "") {
    return std::string(prefix) + std::to_string(id) + suffix;
}

// The first row of a "/pda" list whose "status" is `status`.
Json firstWithStatus(const Json& rows, const std::string& status) {
    for (const Json& row : rows)
        if (row["status"] == status)
            return row;
    // A default Json is null, so callers can tell "no such row" by testing is_object().
    return Json();
}
} // namespace

// The slots share one running service, and Qt Test calls them in the order they are declared.
// Documents and stock changes made by one slot are still there for the next:
// documentsCentreListsAndOpensEveryKind needs the pick order that
// pickIsScannedSavedAndCompletedOnce completes. Keep that order when adding or moving slots, and
// read stock figures fresh in each slot instead of assuming seeded values.
class DevServerDocumentsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void countTaskIsCreatedCountedAndSubmittedOnce();
    void aCountByBatchListsTheBatchesOfEachLine();
    void countTasksOfAnotherStoreAreHidden();
    void productsAreFoundByKeyword();
    void receiptIsMadeFromAnArrivalAndBookedOnce();
    void pickIsScannedSavedAndCompletedOnce();
    void adjustmentIsConfirmedOnce();
    void adjustmentRefusals_data();
    void adjustmentRefusals();
    void aRepeatedCreationKeyGivesTheSameAdjustment();
    void documentsCentreListsAndOpensEveryKind();
    void stockLookupsOfTheTerminal();

private:
    // Lives as long as the test object. Its members are destroyed in reverse order, so a process
    // still running is killed before its data folder is removed.
    SignedInService m_service;
};

void DevServerDocumentsTest::initTestCase() {
    // When this fails Qt Test runs none of the test slots, which is why they use m_service.api
    // without checking it for null.
    QVERIFY2(m_service.start(), "erp-devserver did not start or refused the demo account");
}

void DevServerDocumentsTest::cleanupTestCase() {
    // stop() waits up to 60 seconds and wants exit status 0, so a crash during shutdown is
    // reported even when the slots before it passed.
    QVERIFY2(m_service.server.stop(), "erp-devserver did not exit cleanly");
}

// Takes one blind count from creation through counting to submission. The refusals sit between the
// steps because each belongs to one state: submitting too early gives 422, and repeating a step
// after submission gives 409.
void DevServerDocumentsTest::countTaskIsCreatedCountedAndSubmittedOnce() {
    // The seeded pending tasks, as the task list loads them.
    const Reply pending =
        m_service.api->get("/api/stock-counts?status=pending&per_page=50", m_service.headers);
    QCOMPARE(pending.status, 200);
    // Without this check the loop below would pass on an empty list without testing anything.
    QVERIFY(!pending.body["data"].empty());
    for (const Json& task : pending.body["data"]) {
        QCOMPARE(task["status"], "pending");
        QVERIFY(task["warehouse"]["name"].is_string());
        QVERIFY(task["check_no"].is_string());
    }

    // A blind count of two products of the store's warehouse.
    const Reply stock = m_service.api->get("/api/stock?warehouse_id=2&per_page=2", m_service.headers);
    QCOMPARE(stock.status, 200);
    const std::int64_t first = stock.body["data"][0]["product_id"].get<std::int64_t>();
    const std::int64_t second = stock.body["data"][1]["product_id"].get<std::int64_t>();
    // Kept until the end, where it must equal the system_qty that the submitted task reveals.
    // Nothing in between may move the stock of this product.
    const double book = stock.body["data"][0]["quantity"].get<double>();
    Json body = Json::object();
    body["warehouse_id"] = 2;
    body["status"] = "pending";
    body["check_mode"] = "full";
    body["count_mode"] = "blind";
    // Each line is sent with an actual_quantity of 0, but the detail read back below shows
    // actual_qty as null, so this zero is not taken as a counted result.
    body["items"] = Json::array({Json{{"product_id", first}, {"actual_quantity", 0}},
                                 Json{{"product_id", second}, {"actual_quantity", 0}}});
    const Reply created = m_service.api->post("/api/stock-counts", body, m_service.headers);
    QCOMPARE(created.status, 201);
    const std::int64_t taskId = created.body["data"]["id"].get<std::int64_t>();
    QCOMPARE(created.body["data"]["warehouse_id"].get<int>(), 2);

    // Downloaded as the stocktake store does: lines under "data"."check"."items";
    // a blind count shows no book figure.
    const std::string taskPath = idPath("/api/stock-counts/", taskId);
    Reply detail = m_service.api->get(taskPath + "?warehouse_id=2&per_page=2000", m_service.headers);
    QCOMPARE(detail.status, 200);
    const Json lines = detail.body["data"]["check"]["items"];
    // The lines are expected in the order they were sent, so index 0 is the product called first.
    QCOMPARE(lines.size(), std::size_t(2));
    QCOMPARE(lines[0]["product_id"].get<std::int64_t>(), first);
    QVERIFY(lines[0]["product"]["barcode"].is_string());
    QVERIFY(lines[0]["system_qty"].is_null());
    // Null means not counted yet, which keeps such a line apart from one counted as 0.
    QVERIFY(lines[0]["actual_qty"].is_null());
    const std::int64_t lineId = lines[0]["id"].get<std::int64_t>();

    // Handing in before anything was counted is refused.
    verifyRefusal(m_service.api->post(taskPath + "/submit", Json::object(), m_service.headers), 422, "items",
                  {});
    // A line of another task is refused by field.
    Json foreign =
        Json{{"items",
              Json::array({Json{{"id", lineId}, {"actual_qty", 3}}, Json{{"id", 1}, {"actual_qty", 1}}})}};
    // The index in the field name starts at zero: items.1.id is the second entry, with id 1. The
    // first entry names a real line of this task and is not the one complained about.
    verifyRefusal(m_service.api->put(taskPath + "/items", foreign, m_service.headers), 422, "items.1.id", {});

    const Json counts = Json{{"items", Json::array({Json{{"id", lineId}, {"actual_qty", 3.5}}})}};
    QCOMPARE(m_service.api->put(taskPath + "/items", counts, m_service.headers).status, 200);
    // Uploading the same counts again is harmless (the upload is repeatable).
    QCOMPARE(m_service.api->put(taskPath + "/items", counts, m_service.headers).status, 200);
    const Reply submitted = m_service.api->post(taskPath + "/submit", Json::object(), m_service.headers);
    QCOMPARE(submitted.status, 200);
    QCOMPARE(submitted.body["data"]["status"], "submitted");

    // With {} for both field and message, verifyRefusal checks only the status and that the answer
    // carries a message text.
    verifyRefusal(m_service.api->post(taskPath + "/submit", Json::object(), m_service.headers), 409, {}, {});
    verifyRefusal(m_service.api->put(taskPath + "/items", counts, m_service.headers), 409, {}, {});
    detail = m_service.api->get(taskPath, m_service.headers);
    // The 3.5 was uploaded twice and still reads 3.5, not 7: an upload replaces the counted figure
    // instead of adding to it.
    QCOMPARE(detail.body["data"]["check"]["items"][0]["actual_qty"].get<double>(), 3.5);
    // Once handed in the book figure shows.
    QCOMPARE(detail.body["data"]["check"]["items"][0]["system_qty"].get<double>(), book);

    // A product that does not exist is named by its position.
    body["items"][1]["product_id"] = 999999;
    // The body is the one that created the task above, with only the second line changed, so the
    // refusal has to point at index 1.
    verifyRefusal(m_service.api->post("/api/stock-counts", body, m_service.headers), 422,
                  "items.1.product_id", {});
}

// The request names only a product. With by_batch set, the service itself lists that product's
// batches under the line, and the test compares them with the batches of the stock row it started
// from.
void DevServerDocumentsTest::aCountByBatchListsTheBatchesOfEachLine() {
    // A product of the store's warehouse held in batches.
    const Reply stock = m_service.api->get("/api/stock?warehouse_id=2&per_page=2000", m_service.headers);
    QCOMPARE(stock.status, 200);
    // Stays null when no row has batches; the is_object() check after the loop then fails with a
    // clear cause, before the product id is read.
    Json held;
    for (const Json& row : stock.body["data"])
        if (row["batches"].is_array() && !row["batches"].empty()) {
            held = row;
            break;
        }
    QVERIFY(held.is_object());
    Json body{{"warehouse_id", 2},
              {"status", "pending"},
              {"check_mode", "full"},
              {"count_mode", "open"},
              {"by_batch", true},
              {"items", Json::array({Json{{"product_id", held["product_id"]}, {"actual_quantity", 0}}})}};
    const Reply created = m_service.api->post("/api/stock-counts", body, m_service.headers);
    QCOMPARE(created.status, 201);
    const std::string taskPath = idPath("/api/stock-counts/", created.body["data"]["id"].get<std::int64_t>());
    const Reply detail = m_service.api->get(taskPath, m_service.headers);
    QCOMPARE(detail.status, 200);
    QVERIFY(detail.body["data"]["check"]["by_batch"].get<bool>());
    const Json batches = detail.body["data"]["check"]["items"][0]["batches"];
    // Every batch of the stock row has to appear on the line, so the two lists must be equally
    // long.
    QCOMPARE(batches.size(), held["batches"].size());
    double inBatches = 0;
    for (const Json& batch : batches) {
        QVERIFY(!batch["batch_no"].get<std::string>().empty());
        QVERIFY(batch["expiry_date"].is_string());
        // This count is open, not blind, so each batch has to carry its book figure; get<double>()
        // throws if the value is null.
        inBatches += batch["system_qty"].get<double>();
    }
    QVERIFY(inBatches > 0);
    // The dates are compared as text, which follows the calendar for year-month-day strings of
    // fixed width. Only the first and last batch are compared, so this does not prove the order of
    // those between them.
    QVERIFY(batches.front()["expiry_date"].get<std::string>() <=
            batches.back()["expiry_date"].get<std::string>());
}

// The account and password are the same as for store 1; only the X-Store-Id header says 2. What is
// visible therefore has to follow the store of the request, not just the login.
void DevServerDocumentsTest::countTasksOfAnotherStoreAreHidden() {
    // Task 1 counts the warehouse of store 1; store 2 neither lists nor opens it.
    const Headers otherStore = bearer(m_service.api->login(), "2");
    const Reply list = m_service.api->get("/api/stock-counts?status=pending", otherStore);
    QCOMPARE(list.status, 200);
    for (const Json& task : list.body["data"])
        QVERIFY(task["warehouse_id"].get<int>() != 2);
    // A task of another store is answered like one that does not exist, with 404.
    verifyRefusal(m_service.api->get("/api/stock-counts/1", otherStore), 404, {}, {});
    // The counterpart to the 404: the task does exist and opens for store 1, so the store alone
    // made the difference.
    QCOMPARE(m_service.api->get("/api/stock-counts/1", m_service.headers).status, 200);
}

void DevServerDocumentsTest::productsAreFoundByKeyword() {
    // Takes the barcode from whatever product comes first, so the test does not depend on a
    // particular seeded code.
    const Reply any = m_service.api->get("/api/products?per_page=1", m_service.headers);
    const std::string barcode = any.body["data"][0]["barcode"].get<std::string>();
    const Reply found = m_service.api->get("/api/products?keyword=" + barcode + "&per_page=10&warehouse_id=2",
                                           m_service.headers);
    QCOMPARE(found.status, 200);
    // Exactly one hit is expected, so the keyword must not match any product besides the one it
    // was taken from.
    QCOMPARE(found.body["data"].size(), std::size_t(1));
    QCOMPARE(found.body["data"][0]["barcode"].get<std::string>(), barcode);
}

// Follows one receipt from draft through receiving to completed, and a second one that is rejected
// instead. It needs at least two pending sources in warehouse 1, because a source that already has
// a receipt is refused with 409.
void DevServerDocumentsTest::receiptIsMadeFromAnArrivalAndBookedOnce() {
    // Arrivals of warehouse 1 under "data"."items".
    const Reply sources =
        m_service.api->get("/api/pda/receipts/pending-sources?warehouse_id=1", m_service.headers);
    QCOMPARE(sources.status, 200);
    QVERIFY(!sources.body["data"]["items"].empty());
    const Json source = sources.body["data"]["items"][0];

    Json create = Json::object();
    create["warehouse_id"] = 1;
    create["source_type"] = source["source_type"];
    create["source_id"] = source["source_id"];
    const Reply made = m_service.api->post("/api/pda/receipts", create, m_service.headers);
    QCOMPARE(made.status, 201);
    QCOMPARE(made.body["data"]["status"], "draft");
    QCOMPARE(made.body["data"]["source_no"], source["source_no"]);
    // The receipt must take over every line of the source, so its length is checked against the
    // item_count the source list announced.
    QCOMPARE(made.body["data"]["items"].size(), source["item_count"].get<std::size_t>());
    // The same source a second time is a conflict, which keeps one arrival from being received
    // twice.
    verifyRefusal(m_service.api->post("/api/pda/receipts", create, m_service.headers), 409, {}, {});

    // Each line's product carries the codes a scanner may read on the goods,
    // the carton's too.
    std::size_t cartons = 0;
    for (const Json& line : made.body["data"]["items"]) {
        const Json& product = line["product"];
        QVERIFY(product.contains("barcode") && product.contains("box_barcode"));
        // box_barcode is null for a product without a carton code; the key itself must still be
        // present.
        if (!product["box_barcode"].is_string())
            continue;
        ++cartons;
        const Reply box = m_service.api->post("/api/products/by-code",
                                              Json{{"barcode", product["box_barcode"]}}, m_service.headers);
        QCOMPARE(box.status, 200);
        // The lookup has to say that a carton code was read and still lead to the product inside,
        // so that a scan of the box can be matched to the receipt line.
        QCOMPARE(box.body["data"]["kind"], "box");
        QCOMPARE(box.body["data"]["product"]["id"], line["product_id"]);
    }
    // Proves that the loop looked up at least one carton code; if every line had been skipped, it
    // would have passed without testing the lookup.
    QVERIFY(cartons > 0);

    // Nothing received yet: completing is refused with a reason.
    const std::int64_t id = made.body["data"]["id"].get<std::int64_t>();
    verifyRefusal(
        m_service.api->post(idPath("/api/pda/receipts/", id, "/complete"), Json::object(), m_service.headers),
        422, "items", {});

    // Lines received in full, with batch data where the product keeps expiry dates.
    Json items = Json::array();
    for (const Json& line : made.body["data"]["items"]) {
        // Receiving exactly what was expected lets the stock check below use expected_qty as the
        // increase.
        Json edit = Json{{"id", line["id"]}, {"received_qty", line["expected_qty"]}};
        if (line["need_batch"].get<bool>()) {
            edit["batch_no"] = "P20240601-01";
            edit["production_date"] = "2024-06-01";
            edit["expiry_date"] = "2099-06-01";
        }
        items.push_back(edit);
    }
    const Reply saved = m_service.api->put(idPath("/api/pda/receipts/", id, "/items"), Json{{"items", items}},
                                           m_service.headers);
    QCOMPARE(saved.status, 200);
    // Saving lines moves the receipt on from draft to receiving, but does not complete it.
    QCOMPARE(saved.body["data"]["status"], "receiving");

    const std::int64_t productId = made.body["data"]["items"][0]["product_id"].get<std::int64_t>();
    const double expected = made.body["data"]["items"][0]["expected_qty"].get<double>();
    // Read after the lines were saved, so the difference from the next reading comes from
    // completing alone.
    const double before = stockOf(*m_service.api, m_service.headers, 1, productId);
    const Reply done =
        m_service.api->post(idPath("/api/pda/receipts/", id, "/complete"), Json::object(), m_service.headers);
    QCOMPARE(done.status, 200);
    QCOMPARE(done.body["data"]["status"], "completed");
    // Only the product of the first line is followed. The sum holds as long as no other line of
    // the receipt has the same product.
    QCOMPARE(stockOf(*m_service.api, m_service.headers, 1, productId), before + expected);

    // Already booked: 409, and the stock does not move again.
    verifyRefusal(
        m_service.api->post(idPath("/api/pda/receipts/", id, "/complete"), Json::object(), m_service.headers),
        409, {}, {});
    // Editing the lines after completion is refused with the same 409 as completing again, so the
    // booked quantities can no longer change.
    verifyRefusal(m_service.api->put(idPath("/api/pda/receipts/", id, "/items"), Json{{"items", items}},
                                     m_service.headers),
                  409, {}, {});
    QCOMPARE(stockOf(*m_service.api, m_service.headers, 1, productId), before + expected);

    const Reply list = m_service.api->get("/api/pda/receipts?warehouse_id=1&page=1", m_service.headers);
    QCOMPARE(list.status, 200);
    // The list is searched for the status instead of a fixed position, so receipts from elsewhere
    // do not disturb the check.
    QCOMPARE(firstWithStatus(list.body["data"]["items"], "completed").is_object(), true);

    // A rejected receipt cannot be booked: a refusal (422), not "already done" (409),
    // so a terminal replaying its completion shows it instead of dropping it.
    QVERIFY(sources.body["data"]["items"].size() > 1);
    const Json other = sources.body["data"]["items"][1];
    // Only the source changes; warehouse_id is still 1 from the first receipt.
    create["source_type"] = other["source_type"];
    create["source_id"] = other["source_id"];
    const Reply second = m_service.api->post("/api/pda/receipts", create, m_service.headers);
    QCOMPARE(second.status, 201);
    const std::int64_t secondId = second.body["data"]["id"].get<std::int64_t>();
    // Rejected straight from draft, with no lines saved before.
    const Reply rejected = m_service.api->post(idPath("/api/pda/receipts/", secondId, "/reject"),
                                               Json{{"reason", "包装破损"}}, m_service.headers);
    QCOMPARE(rejected.status, 200);
    verifyRefusal(m_service.api->post(idPath("/api/pda/receipts/", secondId, "/complete"), Json::object(),
                                      m_service.headers),
                  422, "status", {});
}

// Picks the first line of a pending order in full and completes the order. Stock is followed for
// that line's product only, and must drop once, by the required quantity, however often the last
// steps are repeated.
void DevServerDocumentsTest::pickIsScannedSavedAndCompletedOnce() {
    const Reply list = m_service.api->get("/api/pda/picks?warehouse_id=1&status=pending", m_service.headers);
    QCOMPARE(list.status, 200);
    const Json pick = firstWithStatus(list.body["data"]["items"], "pending");
    // firstWithStatus gives null when no order is pending, and the reads below need a real row.
    QVERIFY(pick.is_object());
    const std::int64_t id = pick["id"].get<std::int64_t>();
    const Reply detail = m_service.api->get(idPath("/api/pda/picks/", id), m_service.headers);
    QCOMPARE(detail.status, 200);
    const Json line = detail.body["data"]["items"][0];
    const std::int64_t productId = line["product_id"].get<std::int64_t>();
    const double required = line["required_qty"].get<double>();

    const Reply scanned =
        m_service.api->post(idPath("/api/pda/picks/", id, "/scan"),
                            Json{{"barcode", line["product"]["barcode"]}}, m_service.headers);
    QCOMPARE(scanned.status, 200);
    QCOMPARE(scanned.body["data"]["item_id"], line["id"]);
    // Nothing has been picked yet, so the whole required quantity still remains.
    QCOMPARE(scanned.body["data"]["remain_qty"].get<double>(), required);
    verifyRefusal(m_service.api->post(idPath("/api/pda/picks/", id, "/scan"), Json{{"barcode", "0000000"}},
                                      m_service.headers),
                  422, "barcode", {});

    // One more than required is the smallest whole step over the limit. With 5 required, 6 is
    // refused here and 5 is accepted next.
    Json tooMany = Json{{"items", Json::array({Json{{"id", line["id"]}, {"picked_qty", required + 1}}})}};
    verifyRefusal(m_service.api->post(idPath("/api/pda/picks/", id, "/pick"), tooMany, m_service.headers),
                  422, "items.0.picked_qty", {});
    Json picked = Json{{"items", Json::array({Json{{"id", line["id"]}, {"picked_qty", required}}})}};
    QCOMPARE(m_service.api->post(idPath("/api/pda/picks/", id, "/pick"), picked, m_service.headers).status,
             200);

    // Read after the picked quantity was saved, so the comparison below covers the completion
    // alone.
    const double before = stockOf(*m_service.api, m_service.headers, 1, productId);
    const Reply done =
        m_service.api->post(idPath("/api/pda/picks/", id, "/complete"), Json::object(), m_service.headers);
    QCOMPARE(done.status, 200);
    QCOMPARE(done.body["data"]["status"], "completed");
    QCOMPARE(stockOf(*m_service.api, m_service.headers, 1, productId), before - required);
    verifyRefusal(
        m_service.api->post(idPath("/api/pda/picks/", id, "/complete"), Json::object(), m_service.headers),
        409, {}, {});
    // Saving quantities is closed as well once the order is completed, even with the same figures
    // as before.
    verifyRefusal(m_service.api->post(idPath("/api/pda/picks/", id, "/pick"), picked, m_service.headers), 409,
                  {}, {});
    QCOMPARE(stockOf(*m_service.api, m_service.headers, 1, productId), before - required);
}

// Creates a damage adjustment, checks that the draft leaves stock alone, then confirms it twice.
// Only the first confirmation may take the two pieces out.
void DevServerDocumentsTest::adjustmentIsConfirmedOnce() {
    const Reply stock = m_service.api->get("/api/stock?warehouse_id=2&per_page=50", m_service.headers);
    std::int64_t productId = 0;
    double before = 0;
    // Looks for a product with at least 3 in stock, so that taking out 2 still leaves some.
    for (const Json& row : stock.body["data"])
        if (row["quantity"].get<double>() >= 3) {
            productId = row["product_id"].get<std::int64_t>();
            before = row["quantity"].get<double>();
            break;
        }
    // Still 0 when no row had enough stock.
    QVERIFY(productId > 0);

    Json body = Json::object();
    body["warehouse_id"] = 2;
    body["adjust_type"] = "damage";
    body["reason"] = "搬运破损";
    // The quantity is positive although stock goes down: the type sets the direction. Damage of 2
    // lowers the stock by 2, while the gift of 3 in aRepeatedCreationKeyGivesTheSameAdjustment
    // raises it by 3.
    body["items"] = Json::array({Json{{"product_id", productId}, {"quantity", 2}, {"cost_price", 3.5}}});
    const Reply created = m_service.api->post("/api/pda/adjusts", body, m_service.headers);
    QCOMPARE(created.status, 201);
    QCOMPARE(created.body["data"]["status"], "draft");
    const std::int64_t id = created.body["data"]["id"].get<std::int64_t>();
    // Creating alone moves no stock.
    QCOMPARE(stockOf(*m_service.api, m_service.headers, 2, productId), before);

    const Reply confirmed =
        m_service.api->post(idPath("/api/pda/adjusts/", id, "/confirm"), Json::object(), m_service.headers);
    QCOMPARE(confirmed.status, 200);
    QCOMPARE(confirmed.body["data"]["status"], "confirmed");
    // rfind with start position 0 can match only at the beginning, so this tests that the number
    // starts with "BS".
    QVERIFY(confirmed.body["data"]["adjust_no"].get<std::string>().rfind("BS", 0) == 0);
    QCOMPARE(stockOf(*m_service.api, m_service.headers, 2, productId), before - 2);
    verifyRefusal(
        m_service.api->post(idPath("/api/pda/adjusts/", id, "/confirm"), Json::object(), m_service.headers),
        409, {}, {});
    QCOMPARE(stockOf(*m_service.api, m_service.headers, 2, productId), before - 2);

    const Reply list = m_service.api->get("/api/pda/adjusts?warehouse_id=2", m_service.headers);
    QCOMPARE(list.status, 200);
    // The adjustment just made has to be the first row, so the list puts the newest on top.
    QCOMPARE(list.body["data"]["items"][0]["id"].get<std::int64_t>(), id);
    // An unknown id gives 404 and not the 409 of an adjustment already confirmed, so the two cases
    // stay distinguishable.
    verifyRefusal(m_service.api->post("/api/pda/adjusts/99999/confirm", Json::object(), m_service.headers),
                  404, {}, {});
}

// Each row is a raw JSON body and the field the refusal must name. When adding a row, break one
// rule only, or the service may name a different field first.
void DevServerDocumentsTest::adjustmentRefusals_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("field");
    // The reason is a single space, which must count as no reason at all.
    QTest::newRow("damage without reason")
        << QByteArray(
               R"({"warehouse_id":2,"adjust_type":"damage","reason":" ","items":[{"product_id":1,"quantity":1}]})")
        << u"reason"_s;
    QTest::newRow("unknown type")
        << QByteArray(
               R"({"warehouse_id":2,"adjust_type":"theft","reason":"x","items":[{"product_id":1,"quantity":1}]})")
        << u"adjust_type"_s;
    QTest::newRow("no lines") << QByteArray(
                                     R"({"warehouse_id":2,"adjust_type":"gift","reason":"","items":[]})")
                              << u"items"_s;
    // This row and the next leave out the reason altogether, yet the refusal has to name another
    // field: a gift is not held up for its missing reason.
    QTest::newRow("zero quantity")
        << QByteArray(R"({"warehouse_id":2,"adjust_type":"gift","items":[{"product_id":1,"quantity":0}]})")
        << u"items.0.quantity"_s;
    // The request is made for store 1. A warehouse it may not use is reported as a wrong field
    // with 422, not as a 404.
    QTest::newRow("warehouse of another store")
        << QByteArray(R"({"warehouse_id":4,"adjust_type":"gift","items":[{"product_id":1,"quantity":1}]})")
        << u"warehouse_id"_s;
}

void DevServerDocumentsTest::adjustmentRefusals() {
    QFETCH(QByteArray, body);
    QFETCH(QString, field);
    // Passing a std::string selects the post overload that sends the text as it is; the Json
    // overload would dump it once more, as one quoted string.
    verifyRefusal(m_service.api->post("/api/pda/adjusts", body.toStdString(), m_service.headers), 422,
                  field.toStdString(), {});
}

// A terminal that lost the answer to a creation sends it again with the same
// "Idempotency-Key": the service gives back the document it made, in the same
// store, and books nothing twice.
void DevServerDocumentsTest::aRepeatedCreationKeyGivesTheSameAdjustment() {
    Json body = Json::object();
    body["warehouse_id"] = 1; // the central warehouse, seen from both stores
    body["adjust_type"] = "gift";
    body["reason"] = "厂家赠送";
    body["items"] = Json::array({Json{{"product_id", 1}, {"quantity", 3}, {"cost_price", 0}}});
    Headers keyed = m_service.headers;
    keyed.emplace("Idempotency-Key", "8a7d0c2e-5f1b-4c3a-9e6d-2b1f0a9c8d7e");
    const Reply first = m_service.api->post("/api/pda/adjusts", body, keyed);
    QCOMPARE(first.status, 201);
    const std::int64_t id = first.body["data"]["id"].get<std::int64_t>();
    // Read while the adjustment is still a draft, so it is the baseline for the single booking
    // checked further down.
    const double before = stockOf(*m_service.api, m_service.headers, 1, 1);

    const Reply again = m_service.api->post("/api/pda/adjusts", body, keyed);
    // The repeat is answered with 201 like the first creation, so a terminal needs no special case
    // for it.
    QCOMPARE(again.status, 201);
    QCOMPARE(again.body["data"]["id"].get<std::int64_t>(), id);
    QCOMPARE(again.body["data"]["adjust_no"], first.body["data"]["adjust_no"]);
    QCOMPARE(
        m_service.api->post(idPath("/api/pda/adjusts/", id, "/confirm"), Json::object(), m_service.headers)
            .status,
        200);
    // After the confirmation too, and whatever the repeat's body says.
    body["items"][0]["quantity"] = 30;
    const Reply late = m_service.api->post("/api/pda/adjusts", body, keyed);
    QCOMPARE(late.status, 201);
    QCOMPARE(late.body["data"]["id"].get<std::int64_t>(), id);
    QCOMPARE(late.body["data"]["status"], "confirmed");
    // The rise is 3, from the first body. A result of +30 would mean the repeat had changed the
    // document, and a larger sum that it had been booked as well.
    QCOMPARE(stockOf(*m_service.api, m_service.headers, 1, 1), before + 3);
    // Counts the adjustments by their reason, which has to be unique to this slot. It must run
    // before the creations below, since they send the same reason and would raise the count.
    int withReason = 0;
    const Reply listed = m_service.api->get("/api/pda/adjusts?warehouse_id=1", m_service.headers);
    for (const Json& row : listed.body["data"]["items"])
        withReason += row["reason"] == "厂家赠送" ? 1 : 0;
    QCOMPARE(withReason, 1);

    // Keys belong to a store: the same key in store 2 is a new document, and
    // without a key every creation is new.
    Headers otherStore = bearer(m_service.headers.find("Authorization")->second.substr(7), "2");
    // otherStore reuses the token of store 1, cut free of its seven-character "Bearer " prefix
    // because bearer() adds that again. Only the store differs from the keyed requests above.
    otherStore.emplace("Idempotency-Key", "8a7d0c2e-5f1b-4c3a-9e6d-2b1f0a9c8d7e");
    const Reply elsewhere = m_service.api->post("/api/pda/adjusts", body, otherStore);
    QCOMPARE(elsewhere.status, 201);
    QVERIFY(elsewhere.body["data"]["id"].get<std::int64_t>() != id);
    const Reply unkeyed = m_service.api->post("/api/pda/adjusts", body, m_service.headers);
    QCOMPARE(unkeyed.status, 201);
    QVERIFY(unkeyed.body["data"]["id"].get<std::int64_t>() != id);

    // Headers is a multimap, so emplace alone would add a second Idempotency-Key next to the old
    // one.
    keyed.erase("Idempotency-Key");
    // A key of 256 characters is too long and is refused under the header's own name instead of
    // being cut short.
    keyed.emplace("Idempotency-Key", std::string(256, 'k'));
    verifyRefusal(m_service.api->post("/api/pda/adjusts", body, keyed), 422, "Idempotency-Key", {});
}

// Reads the combined list once in full, then uses it as the reference for filtering, opening,
// paging and searching. No document may be created while this slot runs, or positions and totals
// would no longer match.
void DevServerDocumentsTest::documentsCentreListsAndOpensEveryKind() {
    const Reply all = m_service.api->get("/api/pda/documents?page=1&per_page=100", m_service.headers);
    QCOMPARE(all.status, 200);
    std::map<std::string, std::int64_t> firstOfType;
    // Sorts after any timestamp that begins with a year such as 2024, so the first row passes the
    // order check.
    std::string previous = "9999";
    for (const Json& row : all.body["data"]["items"]) {
        QVERIFY(row["no"].is_string() && row["type_name"].is_string());
        // Newest first.
        QVERIFY(row["created_at"].get<std::string>() <= previous);
        previous = row["created_at"].get<std::string>();
        // emplace leaves an existing entry alone, so the map keeps the first id met for each type,
        // which is the newest document of that type.
        firstOfType.emplace(row["type"].get<std::string>(), row["id"].get<std::int64_t>());
    }
    // All five types must occur in the list, otherwise the loop that opens one of each would leave
    // a type out unnoticed.
    QCOMPARE(firstOfType.size(), std::size_t(5));

    const Reply picks = m_service.api->get("/api/pda/documents?type=pick&page=1", m_service.headers);
    QVERIFY(!picks.body["data"]["items"].empty());
    for (const Json& row : picks.body["data"]["items"])
        QVERIFY(row["type"] == "pick");

    for (const auto& [type, id] : firstOfType) {
        const Reply detail =
            m_service.api->get("/api/pda/documents/" + type + "/" + std::to_string(id), m_service.headers);
        QVERIFY2(detail.status == 200, type.c_str());
        QVERIFY(detail.body["data"]["warehouse"]["name"].is_string());
        QVERIFY(detail.body["data"]["items"].is_array());
    }
    verifyRefusal(m_service.api->get("/api/pda/documents/transfer/1", m_service.headers), 404, {}, {});

    // Pages of the whole list, with the paging the terminal scrolls by.
    const std::int64_t total = all.body["data"]["total"].get<std::int64_t>();
    // Shows that the page of 100 held the whole list. The comparisons below rely on that, so more
    // than 100 documents would call for a larger page.
    QCOMPARE(total, std::int64_t(all.body["data"]["items"].size()));
    const Reply second = m_service.api->get("/api/pda/documents?page=2&per_page=2", m_service.headers);
    QCOMPARE(second.body["data"]["current_page"], 2);
    // Rounds up to whole pages of two: 7 documents give (7 + 1) / 2 = 4 pages, and 8 give 9 / 2 =
    // 4 in integer division.
    QCOMPARE(second.body["data"]["last_page"].get<std::int64_t>(), (total + 1) / 2);
    // With two rows per page, page 1 holds indexes 0 and 1, so page 2 has to begin with index 2 of
    // the full list.
    QCOMPARE(second.body["data"]["items"][0], all.body["data"]["items"][2]);

    // The keyword finds a document by its number.
    const Json& wanted = all.body["data"]["items"][3];
    const Reply found = m_service.api->get("/api/pda/documents?keyword=" + wanted["no"].get<std::string>(),
                                           m_service.headers);
    // A single hit is expected, so the number searched for must not be contained in that of
    // another document.
    QCOMPARE(found.body["data"]["items"].size(), std::size_t(1));
    QCOMPARE(found.body["data"]["items"][0]["id"], wanted["id"]);

    // A completed pick order (the one completed above) says when it was picked.
    const Reply done = m_service.api->get("/api/pda/documents?type=pick&page=1", m_service.headers);
    const Json completed = firstWithStatus(done.body["data"]["items"], "completed");
    QVERIFY(completed.is_object());
    const Reply pick =
        m_service.api->get("/api/pda/documents/pick/" + completed["id"].dump(), m_service.headers);
    QVERIFY(pick.body["data"]["picked_at"].is_string());
    QVERIFY(pick.body["data"]["pick_no"].is_string());
}

// Checks that the stock views agree with each other: search against the stock list, the total
// against its warehouses, and the flags against the figures they stand for.
void DevServerDocumentsTest::stockLookupsOfTheTerminal() {
    const Reply any = m_service.api->get("/api/products?per_page=1", m_service.headers);
    const std::string barcode = any.body["data"][0]["barcode"].get<std::string>();
    const Reply found =
        m_service.api->get("/api/pda/stock/search?keyword=" + barcode + "&warehouse_id=1", m_service.headers);
    QCOMPARE(found.status, 200);
    QCOMPARE(found.body["data"]["items"].size(), std::size_t(1));
    const Json row = found.body["data"]["items"][0];
    // With a warehouse_id in the search, total_stock covers that warehouse only, so it must equal
    // the stock row of warehouse 1. A product without a row gives 0 from stockOf.
    QCOMPARE(row["total_stock"].get<double>(),
             stockOf(*m_service.api, m_service.headers, 1, row["id"].get<std::int64_t>()));

    const Reply low =
        m_service.api->get("/api/pda/stock/search?warehouse_id=2&below_safety=1", m_service.headers);
    QVERIFY(!low.body["data"]["items"].empty());
    // The flag has to agree with the numbers beside it, and the comparison is strict: stock equal
    // to safety_qty is not below it.
    for (const Json& item : low.body["data"]["items"])
        QVERIFY(item["below_safety"].get<bool>() &&
                item["total_stock"].get<double>() < item["safety_qty"].get<double>());

    // No warehouse is named here, so the answer covers several warehouses and its total must be
    // the sum of their on_hand figures.
    const Reply detail =
        m_service.api->get("/api/pda/stock/detail?product_id=" + row["id"].dump(), m_service.headers);
    QCOMPARE(detail.status, 200);
    double total = 0;
    for (const Json& w : detail.body["data"]["by_warehouse"])
        total += w["on_hand"].get<double>();
    QCOMPARE(detail.body["data"]["total_stock"].get<double>(), total);

    // A batch product's detail: what can leave each warehouse, and its batches
    // earliest expiry first (the order the terminal shows as first-out).
    const Reply soon = m_service.api->get("/api/pda/stock/expiring?days=3650", m_service.headers);
    QVERIFY(!soon.body["data"]["items"].empty());
    const Reply batched = m_service.api->get("/api/pda/stock/detail?product_id=" +
                                                 soon.body["data"]["items"][0]["product_id"].dump(),
                                             m_service.headers);
    QCOMPARE(batched.status, 200);
    QVERIFY(!batched.body["data"]["by_warehouse"].empty());
    for (const Json& w : batched.body["data"]["by_warehouse"]) {
        QVERIFY(w["warehouse_name"].is_string() && w["warehouse_id"].is_number_integer());
        // Locked stock is still on hand but cannot leave: 10 on hand with 4 locked leaves 6
        // available.
        QCOMPARE(w["available"].get<double>(), w["on_hand"].get<double>() - w["locked"].get<double>());
    }
    const Json& batches = batched.body["data"]["batches"];
    QVERIFY(!batches.empty());
    // Runs by index because each batch is also compared with the one before it; the first has
    // none, hence the i > 0 check.
    for (std::size_t i = 0; i < batches.size(); ++i) {
        QVERIFY(batches[i]["batch_no"].is_string() && batches[i]["quantity"].get<double>() > 0);
        // A batch with 0 days left is not expired yet; it becomes so at -1.
        QCOMPARE(batches[i]["expired"].get<bool>(), batches[i]["days_to_expiry"].get<int>() < 0);
        if (i > 0)
            QVERIFY(batches[i - 1]["expiry_date"].get<std::string>() <=
                    batches[i]["expiry_date"].get<std::string>());
    }

    const Reply expiring =
        m_service.api->get("/api/pda/stock/expiring?days=30&warehouse_id=1", m_service.headers);
    QVERIFY(!expiring.body["data"]["items"].empty());
    for (const Json& batch : expiring.body["data"]["items"]) {
        // Only the upper bound is checked, so batches already past their date, with negative days,
        // may be in the list too.
        QVERIFY(batch["days_to_expiry"].get<int>() <= 30);
        QCOMPARE(batch["expired"].get<bool>(), batch["days_to_expiry"].get<int>() < 0);
    }
    // A window of 0 days is refused by field instead of being answered with an empty list.
    verifyRefusal(m_service.api->get("/api/pda/stock/expiring?days=0", m_service.headers), 422, "days", {});
}

TALLYPORT_GUILESS_TEST(DevServerDocumentsTest)
#include "devserver_documents_test.moc"

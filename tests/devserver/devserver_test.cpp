// Runs the real erp-devserver program on a free port with a temporary data
// folder and checks what the terminal relies on over HTTP.
#include "devserver_client.h"
#include "test_registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
using namespace devserver_client;

// Written independently of the server's code: weights 1,3,1,3... from the left.
bool validEan13(const std::string& code) {
    // Length and digits are settled first, because the sum below indexes twelve places and takes
    // each character for a digit.
    if (code.size() != 13 || code.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (code[static_cast<std::size_t>(i)] - '0') * (i % 2 == 0 ? 1 : 3);
    // For 690000000000 the sum is 6 * 1 + 9 * 3 = 33, so the check digit is 10 - 3 = 7. The outer
    // remainder turns 10 into 0 when the sum ends in 0; without it, codes whose check digit is 0
    // would be rejected.
    return (10 - sum % 10) % 10 == code[12] - '0';
}

// GTIN-14: weights 3,1,3... from the left over the 13 data digits.
bool validGtin14(const std::string& code) {
    if (code.size() != 14 || code.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // The weights start with 3 here because of the extra digit in front. For 1690000000000 the sum
    // is 3 + 6 + 27 = 36, which gives the check digit 4.
    int sum = 0;
    for (int i = 0; i < 13; ++i)
        sum += (code[static_cast<std::size_t>(i)] - '0') * (i % 2 == 0 ? 3 : 1);
    return (10 - sum % 10) % 10 == code[13] - '0';
}

// What came back on one connection, byte for byte, until the server closed it.
struct RawAnswer {
    // Stays empty when the connection failed as well as when the server closed it without a word,
    // so callers need a second sign to tell the two apart.
    std::string bytes;
    // Remains 0 when no complete header block arrived or the first line was not an HTTP/1.1 status
    // line.
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;                           // whatever followed the headers
};

// One request on a fresh connection, read until the server closes it: shows
// answers an HTTP library would hide (a body shorter than its length, nothing at all).
RawAnswer exchangeRaw(int port, const std::string& method, const std::string& path, const std::string& token,
                      const std::string& body) {
    RawAnswer answer;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return answer;
    // The limit of 60 seconds applies to each recv, not to the whole exchange. When it runs out
    // recv returns -1 and the loop below ends with whatever had come by then.
    timeval bound{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return answer;
    }
    // "Connection: close" is what ends the exchange: the reading loop stops when the server
    // closes, and on a connection kept open it would sit there until the receive limit.
    const std::string request =
        method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAuthorization: Bearer " +
        token + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
    // MSG_NOSIGNAL makes a send on a closed connection return an error; otherwise SIGPIPE would
    // end the whole test program. A request sent only in part is not waited on, and the answer
    // stays empty.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        // 0 means the server closed and a negative value means a timeout or a reset. Both end the
        // loop and keep the bytes already received.
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);

    const std::size_t headEnd = answer.bytes.find("\r\n\r\n");
    // Without the blank line that ends the headers nothing is parsed, and only bytes holds what
    // came.
    if (headEnd == std::string::npos)
        return answer;
    std::istringstream head(answer.bytes.substr(0, headEnd));
    std::string line;
    std::getline(head, line);
    // The 9 skips "HTTP/1.1 ", and atoi stops at the space after the code, so "HTTP/1.1 504
    // Gateway Timeout" gives 504.
    if (line.rfind("HTTP/1.1 ", 0) == 0)
        answer.status = std::atoi(line.c_str() + 9);
    while (std::getline(head, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        // Header names are case-insensitive, so they are stored in one form that callers can look
        // up. The unsigned char keeps bytes above 127 from reaching tolower as negative numbers.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // getline splits at the line feed and leaves the carriage return in the value. If nothing
        // but such characters is left, npos + 1 wraps to 0 and the value becomes empty.
        value.erase(value.find_last_not_of("\r ") + 1);
        answer.headers[name] = value;
    }
    // Taken as it came, neither cut nor checked against Content-Length, because the truncate rows
    // compare exactly these two.
    answer.body = answer.bytes.substr(headEnd + 4);
    return answer;
}

// Takes a quantity sent as a number or as text such as "1.000". Anything else, null included,
// becomes -1, which the tests never expect, so an absent quantity cannot pass for 0.
double quantityOf(const Json& value) {
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return std::stod(value.get<std::string>());
    return -1;
}

// Codes and ids picked once from the running catalogue. An id of 0 means that no product of that
// kind has been found yet.
struct SampleCodes {
    std::string productBarcode;
    std::int64_t productId = 0;
    std::string boxBarcode;
    std::int64_t boxProductId = 0;
    std::int64_t boxInner = 0;
    std::string variantBarcode;
    std::int64_t variantProductId = 0;
    std::int64_t variantId = 0;
};
} // namespace

// One server process and one data folder serve all tests, so each test signs in for its own token
// and leaves no fault armed. Only the restart test runs servers of its own, as it needs to stop
// one and look into its folder.
class DevServerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void startPrintsAddressAndDemoAccount();
    void loginAnswersTheProfile();
    void loginRefusals_data();
    void loginRefusals();
    void requestsWithoutAValidTokenAre401_data();
    void requestsWithoutAValidTokenAre401();
    void expiredTokenIsRenewedOnceAndLogoutEndsIt();
    void storeHeaderIsChecked_data();
    void storeHeaderIsChecked();
    void bootstrapFollowsAValidStoreAndIgnoresAForeignOne();
    void byCodeResolves_data();
    void byCodeResolves();
    void validationAnswers_data();
    void validationAnswers();
    void catalogueCodesAreValidAndUnique();
    void stockPagesAndSearches();
    void faultAnswersStatusForCountRequests();
    void faultDropsTheConnection();
    void faultStallsUntilCleared();
    void faultRequestIsValidated();
    void faultsAfterTheOperationWasApplied_data();
    void faultsAfterTheOperationWasApplied();
    void hostileInputIsRefusedWithoutHarm_data();
    void hostileInputIsRefusedWithoutHarm();
    void concurrentRequestsAllSucceed();
    void restartKeepsDataTokensAndNoSecretsInClear();

private:
    // Declared before m_server and so destroyed after it: the folder is still there while the
    // process object is being torn down.
    QTemporaryDir m_dir;
    ServerProcess m_server;
    // Created only in initTestCase, because the port is not known before the server has started.
    std::unique_ptr<Api> m_api;
    SampleCodes m_codes;
};

void DevServerTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_server.start(m_dir.path()), "erp-devserver did not start");
    m_api = std::make_unique<Api>(m_server.port());

    // Codes for the lookups, taken from the catalogue itself.
    const std::string token = m_api->login();
    QVERIFY(!token.empty());
    // Only this first page is searched, so a product with a carton code and one with variants must
    // be among the first 500.
    Reply r = m_api->get("/api/products?per_page=500", bearer(token));
    QCOMPARE(r.status, 200);
    for (Json& p : r.body["data"]) {
        // Each kind keeps the first product that fits; the id still being 0 is the sign that the
        // place is free.
        if (m_codes.productId == 0) {
            m_codes.productBarcode = p["barcode"].get<std::string>();
            m_codes.productId = p["id"].get<std::int64_t>();
        }
        // Products without a carton have no text here, so the type is asked before the value is
        // read.
        if (m_codes.boxProductId == 0 && p["box_barcode"].is_string()) {
            m_codes.boxBarcode = p["box_barcode"].get<std::string>();
            m_codes.boxProductId = p["id"].get<std::int64_t>();
            m_codes.boxInner = p["box_inner"].get<std::int64_t>();
        }
        // The second variant is taken, so a lookup that simply answered with the first one would
        // be noticed. A product with variants must therefore have at least two, or reading the
        // barcode throws.
        if (m_codes.variantId == 0 && !p["variants"].empty()) {
            m_codes.variantBarcode = p["variants"][1]["barcode"].get<std::string>();
            m_codes.variantId = p["variants"][1]["id"].get<std::int64_t>();
            m_codes.variantProductId = p["id"].get<std::int64_t>();
        }
    }
    QVERIFY(m_codes.productId > 0 && m_codes.boxProductId > 0 && m_codes.variantId > 0);
    // With a carton of one piece the unit rate of the carton and that of the single product would
    // look alike in byCodeResolves.
    QVERIFY(m_codes.boxInner > 1);
}

// Qt Test calls this after each test function and after each data row. A fault left over from a
// failed test would otherwise hit the next one, and a stalled request would go on waiting.
void DevServerTest::cleanup() {
    QCOMPARE(m_api->del("/__dev/faults").status, 200);
}

void DevServerTest::cleanupTestCase() {
    QVERIFY2(m_server.stop(), "erp-devserver did not exit cleanly");
}

void DevServerTest::startPrintsAddressAndDemoAccount() {
    const QString out = m_server.output();
    QVERIFY(out.contains(u"demo account:   demo\n"_s));
    QVERIFY(out.contains(u"password:       "_s + QString::fromStdString(kPassword) + u"\n"_s));
    // Printed for a fresh data folder. The restart test relies on "(new" being absent from the
    // second start.
    QVERIFY(out.contains(u"(new, demo data seeded)"_s));
    // endsWith also demands that the address is the last thing printed, with the port the service
    // really listens on.
    QVERIFY(out.endsWith(u"listening on http://127.0.0.1:%1/api\n"_s.arg(m_server.port())));
}

void DevServerTest::loginAnswersTheProfile() {
    Reply r = m_api->post(
        "/api/login",
        Json{{"email", "demo"}, {"account", "demo"}, {"password", kPassword}, {"device_name", "boss"}});
    QCOMPARE(r.status, 200);
    // Not const on purpose of the checks below: on a mutable Json, [] yields null for an absent
    // key, so the type check fails in the ordinary way, whereas on a const one that access is
    // undefined.
    Json& b = r.body;
    QVERIFY(b["token"].is_string() && !b["token"].get<std::string>().empty());
    QVERIFY(b["user"]["id"].is_number_integer() && b["user"]["id"].get<int>() > 0);
    QVERIFY(b["user"]["name"].is_string() && !b["user"]["name"].get<std::string>().empty());
    QVERIFY(b["enterprise"]["name"].is_string());
    QVERIFY(b["stores"].is_array() && b["stores"].size() >= 2);
    // Gathers the ids so that the current store can be shown to be one of the stores in the same
    // answer.
    std::set<std::int64_t> storeIds;
    for (Json& s : b["stores"]) {
        QVERIFY(s["name"].is_string());
        storeIds.insert(s["id"].get<std::int64_t>());
    }
    QVERIFY(storeIds.count(b["current_store"]["id"].get<std::int64_t>()));
    QVERIFY(b["permissions"].is_array() && !b["permissions"].empty());
    QVERIFY(b["enabled_plugins"].is_array());
    QCOMPARE(b["enabled_plugins"][0].get<std::string>(), std::string("food_beverage_grain"));

    // The bootstrap carries the same profile under "data", with permissions and plug-ins in its own shape.
    Reply boot = m_api->get("/api/desktop/bootstrap", bearer(b["token"].get<std::string>()));
    QCOMPARE(boot.status, 200);
    Json& d = boot.body["data"];
    QCOMPARE(d["user"]["id"], b["user"]["id"]);
    QVERIFY(d["permissions"]["names"].is_array() && !d["permissions"]["names"].empty());
    // The demo account gets its permissions by name and not through the "all" switch, so a client
    // that looked only at the switch would find it allowed nothing.
    QCOMPARE(d["permissions"]["all"], Json(false));
    QCOMPARE(d["industry_modules"]["plugins"], Json::array({"food_beverage_grain"}));
    QCOMPARE(d["stores"].size(), b["stores"].size());
    QCOMPARE(d["current_store"]["id"], b["current_store"]["id"]);
}

void DevServerTest::loginRefusals_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");

    QTest::newRow("wrong password") << uR"({"account":"demo","password":"nope"})"_s << 422 << u"password"_s
                                    << u"账号或密码错误"_s;
    // Status, field and message equal those of a wrong password, so the answer does not tell
    // whether the account exists.
    QTest::newRow("unknown account") << uR"({"account":"nobody","password":"demo1234"})"_s << 422
                                     << u"password"_s << u"账号或密码错误"_s;
    // A refusal of the password, not of the account, shows that the name was read from "email"
    // when "account" is absent.
    QTest::newRow("account under email only")
        << uR"({"email":"demo","password":"nope"})"_s << 422 << u"password"_s << u"账号或密码错误"_s;
    QTest::newRow("no password") << uR"({"account":"demo"})"_s << 422 << u"password"_s << u"请输入密码"_s;
    // Spaces alone count as no account, and this is reported before the password is looked at.
    QTest::newRow("blank account") << uR"({"account":"   ","password":"x"})"_s << 422 << u"account"_s
                                   << u"请输入账号"_s;
    QTest::newRow("account of wrong type")
        << uR"({"account":17,"password":"x"})"_s << 422 << u"account"_s << u"账号必须是文本"_s;
    QTest::newRow("password of wrong type")
        << uR"({"account":"demo","password":["demo1234"]})"_s << 422 << u"password"_s << u"密码必须是文本"_s;
    // Readable JSON of the wrong shape is a 422 on the field "body", while the unreadable text in
    // the next row is a 400 without a field.
    QTest::newRow("array body") << u"[1,2]"_s << 422 << u"body"_s << u"请求体必须是 JSON 对象"_s;
    QTest::newRow("malformed JSON") << uR"({"account": "demo",)"_s << 400 << QString()
                                    << u"请求体不是有效的 JSON"_s;
}

void DevServerTest::loginRefusals() {
    QFETCH(QString, body);
    QFETCH(int, status);
    QFETCH(QString, field);
    QFETCH(QString, message);
    verifyRefusal(m_api->post("/api/login", body.toStdString()), status, field.toStdString(),
                  message.toStdString());
}

void DevServerTest::requestsWithoutAValidTokenAre401_data() {
    QTest::addColumn<QString>("authorization");
    // A null string stands for sending no header at all; the next row sends a header that has the
    // scheme but no token.
    QTest::newRow("none") << QString();
    QTest::newRow("empty bearer") << u"Bearer "_s;
    QTest::newRow("unknown token") << u"Bearer 0123456789abcdef"_s;
    // Credentials under another scheme than Bearer count as no token.
    QTest::newRow("basic credentials") << u"Basic ZGVtbzpkZW1vMTIzNA=="_s;
}

void DevServerTest::requestsWithoutAValidTokenAre401() {
    QFETCH(QString, authorization);
    Headers headers;
    // Asks for null, not for empty, because only null means that the header is to be left out.
    if (!authorization.isNull())
        headers.emplace("Authorization", authorization.toStdString());
    for (const char* path : {"/api/warehouses", "/api/stock", "/api/desktop/bootstrap"})
        verifyRefusal(m_api->get(path, headers), 401, {}, {});
    // The barcode is one the catalogue holds, so the 401 can only come from the lack of a token.
    verifyRefusal(m_api->post("/api/products/by-code", Json{{"barcode", m_codes.productBarcode}}, headers),
                  401, {}, {});
    verifyRefusal(m_api->post("/api/refresh", Json::object(), headers), 401, {}, {});
}

// Follows one token through its life: usable, expired but renewable, spent by the renewal, and
// then its successor ended by logout.
void DevServerTest::expiredTokenIsRenewedOnceAndLogoutEndsIt() {
    const std::string first = m_api->login();
    QCOMPARE(m_api->get("/api/warehouses", bearer(first)).status, 200);

    // Expires the tokens on the server at once, so the test does not have to wait for one to run
    // out.
    QCOMPARE(m_api->post("/__dev/expire-tokens", Json::object()).status, 200);
    verifyRefusal(m_api->get("/api/warehouses", bearer(first)), 401, {}, {});

    // The terminal renews with the expired token and goes on with the new one.
    Reply renewed = m_api->post("/api/refresh", Json::object(), bearer(first));
    QCOMPARE(renewed.status, 200);
    const std::string second = renewed.body["token"].get<std::string>();
    // An answer that merely gave the old token a longer life would fail here, since the new one
    // has to differ.
    QVERIFY(!second.empty() && second != first);
    QCOMPARE(m_api->get("/api/warehouses", bearer(second)).status, 200);

    // The old token is spent: neither usable nor renewable a second time.
    verifyRefusal(m_api->get("/api/warehouses", bearer(first)), 401, {}, {});
    verifyRefusal(m_api->post("/api/refresh", Json::object(), bearer(first)), 401, {}, {});

    // Logout goes further than expiry: an expired token can still be renewed once, but after
    // logout the renewal is refused as well.
    QCOMPARE(m_api->post("/api/logout", Json::object(), bearer(second)).status, 200);
    verifyRefusal(m_api->get("/api/warehouses", bearer(second)), 401, {}, {});
    verifyRefusal(m_api->post("/api/refresh", Json::object(), bearer(second)), 401, {}, {});
}

void DevServerTest::storeHeaderIsChecked_data() {
    QTest::addColumn<QString>("storeId"); // null: no header
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("storeWarehouseId"); // the store's own warehouse in the answer

    // The third value counts only for rows with status 200; the refused rows put 0 there, and it
    // is never compared.
    QTest::newRow("no header: first store") << QString() << 200 << 2;
    QTest::newRow("first store") << u"1"_s << 200 << 2;
    QTest::newRow("second store") << u"2"_s << 200 << 3;
    QTest::newRow("store of someone else") << u"3"_s << 403 << 0;
    QTest::newRow("store that does not exist") << u"999"_s << 403 << 0;
    // The text begins with the number of a permitted store. Reading just the leading digits would
    // let it through as store 1, so the whole value must be a number.
    QTest::newRow("not a number") << u"1 OR 1=1"_s << 403 << 0;
    // This string is empty but not null, so the header really is sent, with nothing in it, and the
    // first store is used.
    QTest::newRow("empty: as if not sent") << u""_s << 200 << 2;
}

void DevServerTest::storeHeaderIsChecked() {
    QFETCH(QString, storeId);
    QFETCH(int, status);
    QFETCH(int, storeWarehouseId);
    const std::string token = m_api->login();
    const Headers headers = storeId.isNull() ? bearer(token) : bearer(token, storeId.toStdString());

    Reply warehouses = m_api->get("/api/warehouses", headers);
    // A refused store must be refused by each of the three endpoints. The return leaves out the
    // comparison of warehouses, which the refusal does not contain.
    if (status != 200) {
        verifyRefusal(warehouses, status, {}, "无权访问该门店的数据");
        verifyRefusal(m_api->get("/api/stock", headers), status, {}, {});
        verifyRefusal(
            m_api->post("/api/products/by-code", Json{{"barcode", m_codes.productBarcode}}, headers), status,
            {}, {});
        return;
    }
    QCOMPARE(warehouses.status, 200);
    // A set, so the order of the answer does not matter. For store 2 the expected ids are 1, 3 and
    // 5: two shared warehouses and its own, with neither 2 nor 4 among them.
    std::set<int> ids;
    for (Json& w : warehouses.body["data"])
        ids.insert(w["id"].get<int>());
    // The shared warehouses and the store's own one, never another store's.
    QCOMPARE(ids, (std::set<int>{1, storeWarehouseId, 5}));
}

void DevServerTest::bootstrapFollowsAValidStoreAndIgnoresAForeignOne() {
    // A terminal whose remembered store was taken away must still get its
    // profile (and a store it may use), not a refusal that signs it out.
    const std::string token = m_api->login();
    Reply second = m_api->get("/api/desktop/bootstrap", bearer(token, "2"));
    QCOMPARE(second.status, 200);
    QCOMPARE(second.body["data"]["current_store"]["id"].get<int>(), 2);
    // Store 3 gets a 403 from the other endpoints, as storeHeaderIsChecked shows. Here the answer
    // falls back to store 1.
    Reply foreign = m_api->get("/api/desktop/bootstrap", bearer(token, "3"));
    QCOMPARE(foreign.status, 200);
    QCOMPARE(foreign.body["data"]["current_store"]["id"].get<int>(), 1);
}

void DevServerTest::byCodeResolves_data() {
    QTest::addColumn<QString>("which");
    QTest::newRow("product barcode") << u"product"_s;
    QTest::newRow("product barcode with spaces") << u"padded"_s;
    QTest::newRow("carton code") << u"box"_s;
    QTest::newRow("variant code") << u"variant"_s;
    QTest::newRow("unknown code") << u"unknown"_s;
}

void DevServerTest::byCodeResolves() {
    QFETCH(QString, which);
    // The padded entry must resolve like the plain one, so the service has to strip spaces and
    // tabs. The unknown code cannot collide with the catalogue: its check digit would have to be
    // 7, and catalogueCodesAreValidAndUnique demands valid ones.
    const std::map<QString, std::string> codes{{u"product"_s, m_codes.productBarcode},
                                               {u"padded"_s, "  " + m_codes.productBarcode + " \t"},
                                               {u"box"_s, m_codes.boxBarcode},
                                               {u"variant"_s, m_codes.variantBarcode},
                                               {u"unknown"_s, "6900000000000"}};
    Reply r =
        m_api->post("/api/products/by-code", Json{{"barcode", codes.at(which)}}, bearer(m_api->login()));
    // An unknown code is an ordinary answer, not an error.
    QCOMPARE(r.status, 200);
    Json& d = r.body["data"];
    // Only the flag and the absence of a product are promised for an unknown code; the checks
    // further down would read a product that is not there.
    if (which == u"unknown"_s) {
        QCOMPARE(d["matched"], Json(false));
        QVERIFY(!d["product"].is_object());
        return;
    }
    QCOMPARE(d["matched"], Json(true));
    QVERIFY(d["product"]["name"].is_string());
    QVERIFY(d["product"]["unit"].is_string());
    QVERIFY(d["product"]["cost_price"].is_number());
    if (which == u"box"_s) {
        QCOMPARE(d["kind"].get<std::string>(), std::string("box"));
        QCOMPARE(d["product"]["id"].get<std::int64_t>(), m_codes.boxProductId);
        QCOMPARE(d["box_inner"].get<std::int64_t>(), m_codes.boxInner);
        // One scan of a carton stands for all the pieces in it, so the rate equals box_inner.
        QCOMPARE(d["unit_rate"].get<double>(), double(m_codes.boxInner));
    } else if (which == u"variant"_s) {
        QCOMPARE(d["kind"].get<std::string>(), std::string("variant"));
        QCOMPARE(d["product"]["id"].get<std::int64_t>(), m_codes.variantProductId);
        QCOMPARE(d["variant_id"].get<std::int64_t>(), m_codes.variantId);
        QCOMPARE(d["variant"]["barcode"].get<std::string>(), m_codes.variantBarcode);
    } else {
        // Reached by both the plain and the padded barcode. A code of the product itself leaves
        // the carton and variant parts null, so a client can tell the three kinds apart.
        QCOMPARE(d["kind"].get<std::string>(), std::string("product"));
        QCOMPARE(d["product"]["id"].get<std::int64_t>(), m_codes.productId);
        QVERIFY(d["box_inner"].is_null());
        QVERIFY(d["variant"].is_null());
    }
}

void DevServerTest::validationAnswers_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("field");

    // The three by-code rows cover an absent, a wrongly typed and a blank barcode. All must name
    // the same field, and the number must not be turned into text and looked up.
    QTest::newRow("by-code without barcode")
        << u"POST"_s << u"/api/products/by-code"_s << u"{}"_s << u"barcode"_s;
    QTest::newRow("by-code with a number")
        << u"POST"_s << u"/api/products/by-code"_s << uR"({"barcode":6901})"_s << u"barcode"_s;
    QTest::newRow("by-code with blanks")
        << u"POST"_s << u"/api/products/by-code"_s << uR"({"barcode":"  "})"_s << u"barcode"_s;
    QTest::newRow("per_page not a number")
        << u"GET"_s << u"/api/stock?per_page=abc"_s << QString() << u"per_page"_s;
    QTest::newRow("per_page zero") << u"GET"_s << u"/api/stock?per_page=0"_s << QString() << u"per_page"_s;
    // A page size above the limit is refused and not quietly reduced. The limit lies at 500 or
    // more for products, since other tests ask for that many.
    QTest::newRow("per_page too large")
        << u"GET"_s << u"/api/products?per_page=100000"_s << QString() << u"per_page"_s;
    QTest::newRow("negative page") << u"GET"_s << u"/api/products?page=-1"_s << QString() << u"page"_s;
    QTest::newRow("warehouse of another store")
        << u"GET"_s << u"/api/stock?warehouse_id=4"_s << QString() << u"warehouse_id"_s;
    QTest::newRow("warehouse id not a number")
        << u"GET"_s << u"/api/products?warehouse_id=x"_s << QString() << u"warehouse_id"_s;
}

void DevServerTest::validationAnswers() {
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QString, body);
    QFETCH(QString, field);
    const Headers headers = bearer(m_api->login());
    // The body column matters only for POST; the GET rows leave it null.
    Reply r = method == u"GET"_s ? m_api->get(target.toStdString(), headers)
                                 : m_api->post(target.toStdString(), body.toStdString(), headers);
    verifyRefusal(r, 422, field.toStdString(), {});
}

void DevServerTest::catalogueCodesAreValidAndUnique() {
    const Headers headers = bearer(m_api->login());
    // Product, carton and variant codes share this one set, because a scan looks through all of
    // them and a code found twice would have no single answer.
    std::set<std::string> codes;
    std::int64_t total = -1;
    std::int64_t seen = 0;
    int boxes = 0;
    int variants = 0;
    // Has no condition of its own: the loop ends at the check against last_page below, after the
    // last page has been examined.
    for (int page = 1;; ++page) {
        Reply r = m_api->get("/api/products?per_page=500&page=" + std::to_string(page), headers);
        QCOMPARE(r.status, 200);
        Json& meta = r.body["meta"];
        QCOMPARE(meta["current_page"].get<int>(), page);
        total = meta["total"].get<std::int64_t>();
        // Division rounded up: 3000 products make (3000 + 499) / 500 = 6 pages, and 3001 make 7.
        QCOMPARE(meta["last_page"].get<std::int64_t>(), (total + 499) / 500);
        for (Json& p : r.body["data"]) {
            ++seen;
            const std::string barcode = p["barcode"].get<std::string>();
            QVERIFY2(validEan13(barcode), barcode.c_str());
            // insert reports false in second when the code was there already, so adding the code
            // and testing for a duplicate are one step.
            QVERIFY2(codes.insert(barcode).second, ("duplicate " + barcode).c_str());
            if (p["box_barcode"].is_string()) {
                ++boxes;
                const std::string box = p["box_barcode"].get<std::string>();
                QVERIFY2(validGtin14(box), box.c_str());
                QVERIFY2(codes.insert(box).second, ("duplicate " + box).c_str());
                QVERIFY(p["box_inner"].get<int>() > 1);
            }
            for (Json& v : p["variants"]) {
                ++variants;
                const std::string code = v["barcode"].get<std::string>();
                QVERIFY2(validEan13(code), code.c_str());
                QVERIFY2(codes.insert(code).second, ("duplicate " + code).c_str());
            }
        }
        // With >= the loop also stops when the catalogue is empty and last_page is 0; the total is
        // then judged below.
        if (page >= meta["last_page"].get<int>())
            break;
    }
    QVERIFY(total >= 3000);
    // Together with the unique barcodes this shows that paging neither skipped a product nor
    // brought one twice.
    QCOMPARE(seen, total);
    // Guards against a catalogue with hardly any cartons or variants, for which the checks inside
    // the loop would have proved next to nothing.
    QVERIFY(boxes > 100);
    QVERIFY(variants > 20);
}

void DevServerTest::stockPagesAndSearches() {
    const Headers headers = bearer(m_api->login());
    Reply first = m_api->get("/api/stock?per_page=20&page=1", headers);
    Reply second = m_api->get("/api/stock?per_page=20&page=2", headers);
    QCOMPARE(first.status, 200);
    QCOMPARE(second.status, 200);
    QCOMPARE(second.body["meta"]["current_page"].get<int>(), 2);
    // More than 40 rows are needed for the second page of 20 to be full, as the next check
    // demands.
    QVERIFY(second.body["meta"]["total"].get<int>() > 40);
    QCOMPARE(second.body["data"].size(), std::size_t(20));
    // The ids of page one must not turn up on page two, which holds only if the service sorts the
    // rows the same way for both requests.
    std::set<std::int64_t> firstIds;
    for (Json& row : first.body["data"])
        firstIds.insert(row["id"].get<std::int64_t>());
    for (Json& row : second.body["data"]) {
        QVERIFY(!firstIds.count(row["id"].get<std::int64_t>()));
        QVERIFY(row["product_id"].is_number_integer());
        QVERIFY(row["quantity"].is_number());
        QVERIFY(row["product_name"].is_string());
        QVERIFY(row["product_sku"].is_string());
        QVERIFY(row["warehouse_name"].is_string());
        QVERIFY(row["product"]["alert_quantity"].is_number());
        // The row carries name, code and warehouse twice, flat and nested. Both forms have to
        // agree, whichever one a client reads.
        QCOMPARE(row["product"]["name"], row["product_name"]);
        QCOMPARE(row["product"]["product_code"], row["product_sku"]);
        QCOMPARE(row["warehouse"]["name"], row["warehouse_name"]);
    }

    // Searching by a product's code finds that product's rows and nothing else.
    const std::string sku = second.body["data"][0]["product_sku"].get<std::string>();
    Reply found = m_api->get("/api/stock?per_page=100&search=" + sku, headers);
    QCOMPARE(found.status, 200);
    QVERIFY(!found.body["data"].empty());
    for (Json& row : found.body["data"])
        QCOMPARE(row["product_sku"].get<std::string>(), sku);
    // The total counts the rows found and not the whole stock. The two can be equal only while the
    // product has no more than 100 rows, the page size asked for.
    QCOMPARE(found.body["meta"]["total"].get<std::size_t>(), found.body["data"].size());

    // Wildcards of the database are searched for literally: "%" finds only names
    // that hold a "%" (the 100% juices), "_" finds nothing.
    Reply percent = m_api->get("/api/stock?per_page=100&search=%25", headers);
    QCOMPARE(percent.status, 200);
    QVERIFY(!percent.body["data"].empty());
    // As a wildcard the sign would match each row and give the full total, so a smaller total
    // shows that it was taken literally.
    QVERIFY(percent.body["meta"]["total"].get<int>() < second.body["meta"]["total"].get<int>());
    for (Json& row : percent.body["data"])
        QVERIFY(row["product_name"].get<std::string>().find('%') != std::string::npos);
    // An underscore taken as a wildcard would match any name with at least one character.
    QCOMPARE(m_api->get("/api/stock?search=_", headers).body["meta"]["total"].get<int>(), 0);

    // One warehouse, all its rows in one page, as the count-task builder asks for them.
    Reply central = m_api->get("/api/stock?warehouse_id=1&per_page=2000", headers);
    QCOMPARE(central.status, 200);
    // The lower bound makes the single page mean something: a small default page size would also
    // give one page if the warehouse were almost empty.
    QVERIFY(central.body["data"].size() >= 200);
    QCOMPARE(central.body["meta"]["last_page"].get<int>(), 1);
    for (Json& row : central.body["data"])
        QCOMPARE(row["warehouse_id"].get<int>(), 1);
}

void DevServerTest::faultAnswersStatusForCountRequests() {
    const Headers headers = bearer(m_api->login());
    // Arms a fault for exactly two GET requests to this path, with an answer body of its own in
    // place of a standard one.
    Reply armed = m_api->post("/__dev/faults", Json{{"path", "/api/warehouses"},
                                                    {"method", "GET"},
                                                    {"status", 500},
                                                    {"count", 2},
                                                    {"body", {{"message", "演练故障"}}}});
    QCOMPARE(armed.status, 201);
    Reply listed = m_api->get("/__dev/faults");
    // The list must show the count still at 2 here, since nothing has matched the fault yet.
    QCOMPARE(listed.body["data"].size(), std::size_t(1));
    QCOMPARE(listed.body["data"][0]["count"].get<int>(), 2);

    // Another method or path is not affected.
    QCOMPARE(m_api->get("/api/stock?per_page=1", headers).status, 200);
    for (int i = 0; i < 2; ++i)
        verifyRefusal(m_api->get("/api/warehouses", headers), 500, {}, "演练故障");
    // The third request gets the real answer: the count is used up, and the fault then vanishes
    // from the list by itself.
    QCOMPARE(m_api->get("/api/warehouses", headers).status, 200);
    QVERIFY(m_api->get("/__dev/faults").body["data"].empty());

    // A path given without "/api" and a fault that comes before authentication.
    QCOMPARE(m_api->post("/__dev/faults", Json{{"path", "/login"}, {"status", 401}}).status, 201);
    // Account and password are right, so the 401 can come only from the fault, which takes effect
    // before the login is looked at.
    verifyRefusal(m_api->post("/api/login", Json{{"account", "demo"}, {"password", kPassword}}), 401, {}, {});
    // No count was given, and the fault has gone after one request, so one is the default.
    QVERIFY(!m_api->login().empty());
}

void DevServerTest::faultDropsTheConnection() {
    const Headers headers = bearer(m_api->login());
    QCOMPARE(m_api->post("/__dev/faults", Json{{"path", "/api/warehouses"}, {"action", "drop"}}).status, 201);
    Reply dropped = m_api->get("/api/warehouses", headers);
    // A dropped connection has to reach the client as a transport error and not as a reply with
    // some status.
    QVERIFY2(dropped.transportError, "an answer arrived although the connection was to be dropped");
    // The drop too applies to one request only, and the service itself keeps running.
    QCOMPARE(m_api->get("/api/warehouses", headers).status, 200);
}

void DevServerTest::faultStallsUntilCleared() {
    const Headers headers = bearer(m_api->login());
    QCOMPARE(
        m_api->post("/__dev/faults", Json{{"path", "/api/warehouses"}, {"action", "stall"}, {"ms", 600000}})
            .status,
        201);
    // The client gives up long before the stall ends.
    QVERIFY(m_api->get("/api/warehouses", headers, 1).transportError);
    // Clearing the faults releases the stalled request; the service answers at once again.
    QCOMPARE(m_api->del("/__dev/faults").status, 200);
    // The stall was armed for 600000 ms, ten minutes. A prompt answer here shows that clearing
    // removed the fault and that the service is not held up by the request the client gave up.
    QCOMPARE(m_api->get("/api/warehouses", headers).status, 200);
}

void DevServerTest::faultRequestIsValidated() {
    // Without an action the fault is an answer with a status, so the status is required; in the
    // next row it is there but out of range.
    verifyRefusal(m_api->post("/__dev/faults", Json{{"path", "/api/login"}}), 422, "status", {});
    verifyRefusal(m_api->post("/__dev/faults", Json{{"status", 1000}}), 422, "status", {});
    verifyRefusal(m_api->post("/__dev/faults", Json{{"action", "explode"}}), 422, "action", {});
    verifyRefusal(m_api->post("/__dev/faults", Json{{"status", 500}, {"count", 0}}), 422, "count", {});
    verifyRefusal(m_api->post("/__dev/faults", Json{{"status", 500}, {"method", "BREW"}}), 422, "method", {});
    // A refused fault must not be armed in spite of the refusal, or it would strike the next test.
    QVERIFY(m_api->get("/__dev/faults").body["data"].empty());
}

void DevServerTest::faultsAfterTheOperationWasApplied_data() {
    QTest::addColumn<QByteArray>(
        "fault"); // armed as given, plus the operation's path unless it says "any path"
    QTest::addColumn<QString>("operation"); // "count" (PUT) or "pick" (POST)

    QTest::newRow("drop after a put") << QByteArray(R"({"action":"apply_then_drop"})") << u"count"_s;
    QTest::newRow("drop after a post") << QByteArray(R"({"action":"apply_then_drop"})") << u"pick"_s;
    // Gives no status, so the expected one is the default of 504; the next row sets both a status
    // and a plain text.
    QTest::newRow("504 after a put") << QByteArray(R"({"action":"apply_then_status"})") << u"count"_s;
    QTest::newRow("503 with a text after a post")
        << QByteArray(R"({"action":"apply_then_status","status":503,"body":"维护中"})") << u"pick"_s;
    QTest::newRow("html after a post") << QByteArray(R"({"action":"apply_then_html"})") << u"pick"_s;
    // The path is there but null, which the test leaves alone and the service takes as any path.
    // The method limits it to PUT, so the GET requests that read back the change are not caught.
    QTest::newRow("html after a put, any path")
        << QByteArray(R"({"action":"apply_then_html","method":"PUT","path":null})") << u"count"_s;
    QTest::newRow("cut off after a put") << QByteArray(R"({"action":"truncate"})") << u"count"_s;
    // The trailing * matches the rest of the path, so this covers the pick's own address. Limiting
    // it to POST again spares the reads.
    QTest::newRow("cut off after a post, any path")
        << QByteArray(R"({"action":"truncate","method":"POST","path":"/api/pda/*"})") << u"pick"_s;
}

void DevServerTest::faultsAfterTheOperationWasApplied() {
    QFETCH(QByteArray, fault);
    QFETCH(QString, operation);
    const std::string token = m_api->login();
    const Headers headers = bearer(token);

    // The operation, and a way to read back what it changed.
    std::string path;
    std::string method;
    // Filled by either branch and used after it has ended, so the lambdas hold copies of the
    // paths, ids and headers; references to the branch's locals would dangle.
    std::function<Json(double)> bodyFor;
    std::function<double()> readBack;
    if (operation == u"count"_s) {
        const Reply tasks = m_api->get("/api/stock-counts?status=pending", headers);
        const std::string task =
            "/api/stock-counts/" + std::to_string(tasks.body["data"][0]["id"].get<std::int64_t>());
        // The test always changes the first line of the task, and readBack looks at index 0 again,
        // so the order of the lines must stay the same between requests.
        const std::int64_t line =
            m_api->get(task, headers).body["data"]["check"]["items"][0]["id"].get<std::int64_t>();
        method = "PUT";
        path = task + "/items";
        // The nested braces make an array with one object, for instance
        // {"items":[{"id":7,"actual_qty":1}]}.
        bodyFor = [line](double qty) {
            return Json{{"items", {{{"id", line}, {"actual_qty", qty}}}}};
        };
        readBack = [this, task, headers] {
            return quantityOf(m_api->get(task, headers).body["data"]["check"]["items"][0]["actual_qty"]);
        };
    } else {
        const Reply picks = m_api->get("/api/pda/picks?status=all", headers);
        std::int64_t pickId = 0;
        // Takes the first pick that is not completed; pickId being 0 serves as the sign that none
        // was chosen yet. If all were completed the check below stops the test.
        for (const Json& row : picks.body["data"]["items"])
            if (pickId == 0 && row["status"] != "completed")
                pickId = row["id"].get<std::int64_t>();
        QVERIFY(pickId > 0);
        const std::string pick = "/api/pda/picks/" + std::to_string(pickId);
        "/api/pda/picks/" + std::to_string(picks.body["data"]["items"][0]["id"].get<std::int64_t>());
        const std::int64_t line =
            m_api->get(pick, headers).body["data"]["items"][0]["id"].get<std::int64_t>();
        method = "POST";
        path = pick + "/pick";
        bodyFor = [line](double qty) {
            return Json{{"items", {{{"id", line}, {"picked_qty", qty}}}}};
        };
        readBack = [this, pick, headers] {
            return quantityOf(m_api->get(pick, headers).body["data"]["items"][0]["picked_qty"]);
        };
    }
    // Sends the same method, path and body as exchangeRaw does below, but through the HTTP
    // library, for the steps in which no fault is armed.
    const auto perform = [&](double qty) {
        return method == "PUT" ? m_api->put(path, bodyFor(qty), headers)
                               : m_api->post(path, bodyFor(qty), headers);
    };
    // The answer the operation gets when nothing goes wrong, then back to a
    // known state, so the change below is this row's own.
    QCOMPARE(perform(1).status, 200);
    // Serves as the yardstick for the truncate rows: the undisturbed answer to the very request
    // that is repeated later, hence the same quantity of 1.
    const std::string whole = exchangeRaw(m_server.port(), method, path, token, bodyFor(1).dump()).body;
    QVERIFY(!whole.empty());
    QCOMPARE(perform(0).status, 200);
    // Two requests with 1 followed by one with 0 end at 0, so the quantity is set and not added
    // up. From here, only the request under the fault can make it 1.
    QCOMPARE(readBack(), 0.0);

    Json armed = Json::parse(fault.toStdString());
    // contains asks for the key and not for its value, so the row with a null path keeps it and is
    // not narrowed to this operation.
    if (!armed.contains("path"))
        armed["path"] = path;
    const Reply created = m_api->post("/__dev/faults", armed);
    QCOMPARE(created.status, 201);
    const std::string action = armed["action"].get<std::string>();
    // Both sides become QString so that a failure prints readable text. The service must echo the
    // action it armed.
    QCOMPARE(QString::fromStdString(created.body["data"]["action"].get<std::string>()),
             QString::fromStdString(action));

    const RawAnswer answer = exchangeRaw(m_server.port(), method, path, token, bodyFor(1).dump());
    if (action == "apply_then_drop") {
        // Not a single byte may arrive, not even a status line. A failed connection would look the
        // same, but then the read-back at the end would not find the change.
        QVERIFY2(answer.bytes.empty(), answer.bytes.c_str());
    } else if (action == "apply_then_status") {
        const int status = armed.contains("status") ? armed["status"].get<int>() : 504;
        QCOMPARE(answer.status, status);
        // Marks an answer as made by a fault. exchangeRaw stores the names in lower case, so this
        // one must be written that way.
        QCOMPARE(answer.headers.count("x-dev-fault"), std::size_t(1));
        // Unlike in the truncate case, this answer must be complete: as many bytes as its header
        // announces.
        QCOMPARE(answer.body.size(), std::stoul(answer.headers.at("content-length")));
        if (armed.contains("body"))
            QCOMPARE(QString::fromStdString(answer.body),
                     QString::fromStdString(armed["body"].get<std::string>()));
        else
            QVERIFY(Json::parse(answer.body, nullptr, false).value("message", Json()).is_string());
    } else if (action == "apply_then_html") {
        QCOMPARE(answer.status, 200);
        // Only the start is compared, so a character set may follow the type.
        QVERIFY(answer.headers.at("content-type").rfind("text/html", 0) == 0);
        QVERIFY(answer.body.rfind("<!DOCTYPE html>", 0) == 0);
        QCOMPARE(answer.body.size(), std::stoul(answer.headers.at("content-length")));
        // With exceptions turned off, parse returns a discarded value for text that is not JSON.
        // This is the hard case for a client: a success status with a body it cannot read.
        QVERIFY(Json::parse(answer.body, nullptr, false).is_discarded());
    } else {
        // The real answer's status and length, and only part of its body.
        QCOMPARE(answer.status, 200);
        // The header still announces the length of the full answer, which is how a client can
        // notice that the body was cut off.
        QCOMPARE(std::stoul(answer.headers.at("content-length")), whole.size());
        QVERIFY(!answer.body.empty());
        QVERIFY(answer.body.size() < whole.size());
        // What did arrive must be the beginning of the real answer, not some other text of a
        // shorter length.
        QCOMPARE(QString::fromStdString(answer.body),
                 QString::fromStdString(whole.substr(0, answer.body.size())));
    }
    // Whatever the client saw, the service booked the change.
    QCOMPARE(readBack(), 1.0);
    // The one request used the fault up. The read-back before it got a normal answer because it is
    // a GET, which none of the rows match.
    QVERIFY(m_api->get("/__dev/faults").body["data"].empty());
}

void DevServerTest::hostileInputIsRefusedWithoutHarm_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status"); // 0: GET

    QTest::newRow("unknown path") << u"/api/nothing-here"_s << QByteArray() << 404;
    // A parser that calls itself for each bracket could run out of stack at 200000 levels and take
    // the process down. The expected outcome is an ordinary refusal.
    QTest::newRow("deep nesting") << u"/api/login"_s << QByteArray(200000, '[') << 400;
    // The bytes ff and fe occur nowhere in valid UTF-8, so the text is refused as unreadable with
    // 400 before the account is considered.
    QTest::newRow("invalid UTF-8") << u"/api/login"_s
                                   << QByteArray("{\"account\":\"\xff\xfe\",\"password\":\"x\"}") << 400;
    // 3 MiB of spaces would also be malformed JSON. The 413 in place of a 400 shows that the size
    // is judged before the content.
    QTest::newRow("huge body") << u"/api/login"_s << QByteArray(3 * 1024 * 1024, ' ') << 413;
}

void DevServerTest::hostileInputIsRefusedWithoutHarm() {
    QFETCH(QString, target);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    // A null body selects GET, as in the row for the unknown path; the other rows post what they
    // hold.
    Reply r = body.isNull() ? m_api->get(target.toStdString())
                            : m_api->post(target.toStdString(), body.toStdString());
    // The service may close the connection while a huge body is still being sent;
    // when it does answer, the answer is JSON with the expected status.
    if (!(r.transportError && status == 413))
        verifyRefusal(r, status, {}, {});
    // And it is still there.
    QVERIFY(!m_api->login().empty());
}

void DevServerTest::concurrentRequestsAllSucceed() {
    // The threads only count failures and the check runs after the joins, because a QCOMPARE
    // inside a thread would return from its lambda alone and not from the test.
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([this, &failures, i] {
            const std::string token = m_api->login();
            // Threads with an even number work as store 1 and the others as store 2, so requests
            // for both stores overlap.
            const Headers headers = bearer(token, i % 2 == 0 ? "1" : "2");
            // The chain stops at the first failure, so a thread adds at most 1. The refresh comes
            // last because it spends the token that the other requests use.
            if (token.empty() || m_api->get("/api/stock?per_page=200", headers).status != 200 ||
                m_api->post("/api/products/by-code", Json{{"barcode", m_codes.boxBarcode}}, headers).status !=
                    200 ||
                m_api->post("/api/refresh", Json::object(), headers).status != 200)
                ++failures;
        });
    }
    // The lambdas refer to the local failures, so all threads must be finished before it is read
    // and before the function returns.
    for (auto& t : threads)
        t.join();
    QCOMPARE(failures.load(), 0);
}

void DevServerTest::restartKeepsDataTokensAndNoSecretsInClear() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Distinctive enough not to turn up in the data files by chance, which the search below
    // depends on.
    const std::string password = "Zz-9f3-other";
    std::string token;
    std::int64_t products = 0;
    {
        // The inner block ends the first server before its files are read and before a second one
        // opens the same folder.
        ServerProcess server;
        QVERIFY(server.start(dir.path(), {u"--demo-password"_s, QString::fromStdString(password)}));
        const Api api(server.port());
        QVERIFY(api.login().empty()); // the default password is not the one set
        token = api.login(password);
        QVERIFY(!token.empty());
        // One row per page is enough, as only the total is kept for the comparison after the
        // restart.
        products =
            api.get("/api/products?per_page=1", bearer(token)).body["meta"]["total"].get<std::int64_t>();
        QVERIFY(server.stop());
    }
    // Neither the password nor the token is written anywhere in the data folder.
    QDirIterator files(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The search runs over the raw bytes of each file, whatever its format, and would find the
        // secrets wherever they stand as plain text.
        const QByteArray content = file.readAll();
        QVERIFY2(!content.contains(QByteArray::fromStdString(password)), qPrintable(file.fileName()));
        QVERIFY2(!content.contains(QByteArray::fromStdString(token)), qPrintable(file.fileName()));
    }

    ServerProcess again;
    // The same folder but no password option, so the default password applies to this start.
    QVERIFY(again.start(dir.path()));
    QVERIFY(!again.output().contains(u"(new"_s));
    const Api api(again.port());
    // Same data, no second seeding, and the signed-in terminal stays signed in.
    QCOMPARE(api.get("/api/products?per_page=1", bearer(token)).body["meta"]["total"].get<std::int64_t>(),
             products);
    // The account follows the password option of this start.
    QVERIFY(!api.login().empty());
    // The password of the first start must no longer work, although the token obtained with it has
    // just been accepted: sign-ins outlive a change of password.
    QVERIFY(api.login(password).empty());
    QVERIFY(again.stop());
}

TALLYPORT_GUILESS_TEST(DevServerTest)
#include "devserver_test.moc"

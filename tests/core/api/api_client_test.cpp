// ErpApiClient against a real HTTP server on 127.0.0.1.
#include "api/api_client.h"
#include "test_registry.h"
#include "util/json_num.h"

#include <await_task.h>
#include <devserver_process.h>
#include <scripted_http_server.h>

#include <QCoroSignal>
#include <QCoroTimer>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::RecordedRequest;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;
using Query = QList<QPair<QString, QString>>;

namespace {

// Waits for a client call and hands back its result, so a test reads top to bottom. The task is
// moved on because a QCoro::Task cannot be copied.
template <typename T> T run(QCoro::Task<T> task) {
    return testsupport::awaitTask(std::move(task));
}

// Starts a request without waiting, so that several can be in flight at once.
QCoro::Task<void> startInto(QCoro::Task<ApiResult<Json>> task, std::optional<ApiResult<Json>>* out) {
    // The optional stays empty until the answer is in, which is what the tests poll for. Callers
    // drop the returned task: a QCoro task starts at once and carries on without its handle, so
    // `out` must outlive the request.
    out->emplace(co_await std::move(task));
}

Json parsed(const QByteArray& text) {
    return Json::parse(text.toStdString());
}

// Writes compact JSON without spaces, keys in their stored order. The expected texts in the tables
// must be written the same way to compare equal.
QByteArray dumped(const Json& json) {
    return QByteArray::fromStdString(json.dump());
}

// "name:必填;age:太小,太大" — field errors in order, for table columns.
QString describe(const std::optional<FieldErrors>& errors) {
    // No field errors gives an empty text, and so would an empty set of them. A row that leaves
    // the column out therefore expects that nothing readable was found.
    if (!errors)
        return {};
    QStringList parts;
    for (const auto& [field, messages] : *errors)
        parts.append(field + u':' + messages.join(u','));
    return parts.join(u';');
}

// Spells out the three options the tests vary. `idempotent` lets a POST be repeated after a
// failure, and `tokenRenewal` marks the renewal request itself, whose own 401 must not start
// another renewal.
ApiPostOptions postOptions(bool idempotent, std::chrono::milliseconds timeout = ErpApiClient::kDefaultTimeout,
                           bool tokenRenewal = false) {
    ApiPostOptions options;
    options.idempotent = idempotent;
    options.timeout = timeout;
    options.tokenRenewal = tokenRenewal;
    return options;
}

// Time between two arrivals at the server. The cast cuts fractions off, so a gap of 599.9 ms
// counts as 599 and misses a bound of 600.
qint64 gapMs(const RecordedRequest& earlier, const RecordedRequest& later) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(later.receivedAt - earlier.receivedAt)
        .count();
}

// Arrays nested `levels` deep around one number.
QByteArray nested(int levels) {
    // nested(2) gives [[1]], so the number of levels is the number of opening brackets.
    return QByteArray(levels, '[') + '1' + QByteArray(levels, ']');
}

} // namespace

// A server on 127.0.0.1 that answers every request with the same raw bytes and
// then closes the connection: answers no HTTP library would send on purpose
// (a body cut off with or without a length, a broken chunk).
class RawHttpServer : public QObject {
    Q_OBJECT
public:
    // Sets up the whole exchange through signals, so it needs a running event loop, which the
    // waiting test provides. Listening without a port number lets the system pick a free one, and
    // url() reads it back.
    explicit RawHttpServer(QByteArray answer)
        : m_answer(std::move(answer)) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Deletion is put off to the event loop because the socket is still emitting its
                // own signal at this point.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answerOnceRead(socket); });
            }
        });
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
    }
    QString url(const QString& path) const {
        return u"http://127.0.0.1:"_s + QString::number(m_server.serverPort()) + path;
    }
    int requests = 0; // answered ones

private:
    // Answers once the request's headers and announced body are in.
    void answerOnceRead(QTcpSocket* socket) {
        // A request may arrive in several pieces, so bytes are gathered per socket until the
        // request is whole. Answering earlier could close the connection while the client is still
        // sending, and the test would then see a different failure from the one it asks for.
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        const qsizetype headerEnd = request.indexOf("\r\n\r\n");
        // Without the blank line the headers are not all in yet. The property keeps a socket from
        // being answered twice if more bytes turn up after its answer.
        if (headerEnd < 0 || socket->property("answered").toBool())
            return;
        static const QByteArray lengthName = "content-length:";
        // Stays 0 when no length is announced, so a request without a body is answered as soon as
        // its headers end.
        qsizetype bodyLength = 0;
        // Splitting at the line feed leaves a carriage return on each line, which trimming
        // removes. "Content-Length: 9" matches in lower case, and what follows the name, " 9",
        // becomes 9.
        for (const QByteArray& line : request.left(headerEnd).split('\n'))
            if (line.trimmed().toLower().startsWith(lengthName))
                bodyLength = line.trimmed().mid(lengthName.size()).trimmed().toLongLong();
        // The 4 stands for the blank line's bytes. With headers ending at 150 and the 9-byte body
        // {"qty":1}, the answer waits until 163 bytes are in.
        if (request.size() < headerEnd + 4 + bodyLength)
            return;
        socket->setProperty("answered", true);
        ++requests;
        m_requests.remove(socket);
        socket->write(m_answer);
        socket->disconnectFromHost(); // after the bytes are written
    }

    QTcpServer m_server;
    QByteArray m_answer;
    QHash<QTcpSocket*, QByteArray> m_requests;
};

// QTest refuses a table column whose type Qt's meta-type system does not know. ScriptedAnswer is
// declared for the lists of answers in repeats_data().
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<Json>)
Q_DECLARE_METATYPE(ScriptedAnswer)

// Lets a test decide when the token renewal may finish.
class Gate : public QObject {
    Q_OBJECT
public:
    bool isOpen = false;
    // The flag is set before the signal goes out, so a coroutine that reaches the gate from now on
    // passes without waiting for a signal that has already gone by.
    void open() {
        isOpen = true;
        Q_EMIT opened();
    }
    // Checks the flag first because a signal emitted earlier would not be seen again. The gate
    // must outlive every coroutine waiting here; the tests keep it on the stack until their
    // results are in.
    QCoro::Task<void> passed() {
        if (!isOpen)
            co_await qCoro(this, &Gate::opened);
    }
Q_SIGNALS:
    void opened();
};

// Each test gets its own scripted server and a client whose base address ends in /api, so the
// client asks for "/items" where the script names "/api/items". Slots ending in _data fill the
// table for the slot of the same name, which then runs once per row. The usual course is to script
// the answers, run the call, then compare both the result and what the server recorded, since the
// number of requests sent matters as much as the outcome.
class ErpApiClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> server;
    std::unique_ptr<ErpApiClient> client;
    // Raised by the callbacks the tests install on the client, and set back to 0 before each test
    // or row.
    int refresherCalls = 0;
    int unauthorizedCalls = 0;
    std::unique_ptr<testsupport::DevServerProcess> devserver; // started by the first test that needs it

    // What the session installs: POST "/refresh", exempt from renewal, and the
    // answer's "token".
    void installSessionRefresher(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        // The callback just hands the token back; storing it in client->token and sending the
        // refused request again is the client's part. An empty optional means that no token could
        // be had.
        client->tokenRefresher = [this, timeout]() -> QCoro::Task<std::optional<QString>> {
            ++refresherCalls;
            // Not idempotent, so a renewal is sent once. The renewal flag lets a 401 to this very
            // request come back as a plain failure instead of waiting for the renewal it belongs
            // to.
            const ErpApiClient::PostOptions renewal = postOptions(false, timeout, true);
            const ApiResult<Json> answer = co_await client->post(u"/refresh"_s, std::nullopt, renewal);
            if (!answer.isSuccess())
                co_return std::nullopt;
            const QString renewed = jsonText(jsonAt(answer.data(), "token"));
            // A missing or empty "token" counts as a failed renewal, so the client is not handed
            // an empty token to carry on with.
            co_return renewed.isEmpty() ? std::nullopt : std::optional<QString>(renewed);
        };
        // Stands for signing the clerk out. The tests count the calls to tell a session that has
        // ended from a single request that was refused.
        client->onUnauthorized = [this] {
            ++unauthorizedCalls;
        };
    }

    // Answers 200 to requests carrying the renewed token and 401 to the rest.
    void answerOnlyRenewedToken() {
        // The answer repeats the request's path, so a test with several requests in flight can
        // check that each caller received its own answer.
        server->setHandler([](const RecordedRequest& request) {
            if (request.header("Authorization") == "Bearer new")
                return ScriptedAnswer::json(200, "{\"path\":\"" + request.path + "\"}");
            return ScriptedAnswer::json(401, R"({"message":"Unauthenticated."})");
        });
    }

private Q_SLOTS:
    // Runs before every test and every table row, so request counts start at 0 and no script
    // carries over. The development server is left alone, as starting a process for each row would
    // be slow.
    void init() {
        server = std::make_unique<ScriptedHttpServer>();
        client = std::make_unique<ErpApiClient>(server->url(u"/api"_s));
        refresherCalls = 0;
        unauthorizedCalls = 0;
    }

    // Runs once after all tests, which is when the shared development server may go.
    void cleanupTestCase() { devserver.reset(); }

    void cleanup() {
        // The client first: closing its connections frees the server's threads.
        client.reset();
        server.reset();
    }

    // Which kind and which texts the client makes of a status and body. "message" is what the
    // error carries, "userMessage" what the clerk is shown; for some kinds the second is a fixed
    // text whatever the server said.
    void answers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("userMessage");
        QTest::addColumn<QString>("fieldErrors");

        const QByteArray json = "application/json";
        // The -1 and the empty texts merely fill the columns: answers() returns before it reads
        // them when success is expected.
        const auto ok = [&](const char* name, int status, QByteArray body, QByteArray type, QByteArray data) {
            QTest::newRow(name) << status << body << type << true << data << -1 << QString() << QString()
                                << QString();
        };
        // Failure rows all go out as application/json, even those with an HTML body, so it is the
        // body and not its declared type that makes the client fall back to "HTTP 422" or "HTTP
        // 500".
        const auto fail = [&](const char* name, int status, QByteArray body, ApiErrorKind kind,
                              QString message, QString userMessage, QString fieldErrors = {}) {
            QTest::newRow(name) << status << body << json << false << QByteArray() << int(kind) << message
                                << userMessage << fieldErrors;
        };

        // Callers get an object even when nothing was sent: an empty or blank 2xx body becomes {}.
        ok("2xx empty", 200, "", json, "{}");
        ok("204", 204, "", json, "{}");
        ok("2xx blank", 200, " \r\n\t ", json, "{}");
        // A bare array is wrapped under "data", so it has the same shape as an answer that names
        // its list.
        ok("2xx array", 200, R"([{"id":1},{"id":2}])", json, R"({"data":[{"id":1},{"id":2}]})");
        ok("2xx keeps key order", 201, R"({"zeta":1,"alpha":{"b":2,"a":3}})", json,
           R"({"zeta":1,"alpha":{"b":2,"a":3}})");

        // With an empty message, the first field error's text takes its place.
        fail("422 errors, empty message", 422, R"({"message":"","errors":{"name":["必填"]}})",
             ApiErrorKind::validation, u"必填"_s, u"必填"_s, u"name:必填"_s);
        // A single text counts as a list of one, so batch_no is kept. The number under "x" is
        // neither a text nor a list and is left out. Fields keep the order in which the server
        // sent them.
        fail(
            "422 field order kept", 422,
            R"({"message":"数据校验失败","errors":{"qty":["不能为负","必须是整数"],"batch_no":"批号必填","x":5}})",
            ApiErrorKind::validation, u"数据校验失败"_s, u"数据校验失败"_s,
            u"qty:不能为负,必须是整数;batch_no:批号必填"_s);
        fail("422 without body", 422, "", ApiErrorKind::validation, u"HTTP 422"_s, u"HTTP 422"_s);
        fail("422 errors not an object", 422, R"({"message":"格式错误","errors":["x"]})",
             ApiErrorKind::validation, u"格式错误"_s, u"格式错误"_s);
        fail("422 html", 422, "<html>bad</html>", ApiErrorKind::validation, u"HTTP 422"_s, u"HTTP 422"_s);
        // 419 shares the validation kind with 422, but its field errors are not taken over: the
        // expected column is empty although the body has some.
        fail("419", 419, R"({"message":"页面已过期","errors":{"a":["b"]}})", ApiErrorKind::validation,
             u"页面已过期"_s, u"页面已过期"_s);
        // A null message counts as absent, so the "error" key is used. The clerk sees the fixed
        // text about an expired login instead.
        fail("401 error key when message is null", 401, R"({"message":null,"error":"令牌无效"})",
             ApiErrorKind::unauthorized, u"令牌无效"_s, u"登录已过期，请重新登录"_s);
        // 403 has a text of its own for when the server gives none, unlike 409 and 422, which fall
        // back to the status number.
        fail("403 without message", 403, "{}", ApiErrorKind::forbidden, u"您没有执行此操作的权限"_s,
             u"您没有执行此操作的权限"_s);
        fail("403 with message", 403, R"({"message":"仅店长可操作"})", ApiErrorKind::forbidden,
             u"仅店长可操作"_s, u"仅店长可操作"_s);
        fail("404 with message", 404, R"({"message":"商品不存在"})", ApiErrorKind::notFound, u"商品不存在"_s,
             u"数据不存在或已被删除"_s);
        // A status without a kind of its own is "unknown", and the server's text is shown to the
        // clerk unchanged, since it says what is wrong with the document.
        fail("409 with message", 409, R"({"message":"单据已完成，不能重复提交"})", ApiErrorKind::unknown,
             u"单据已完成，不能重复提交"_s, u"单据已完成，不能重复提交"_s);
        fail("409 without message", 409, "", ApiErrorKind::unknown, u"HTTP 409"_s, u"HTTP 409"_s);
        // A message that is present but blank ends the search: "error" is not looked at, unlike in
        // the 401 row where the message is null.
        fail("blank message is not used", 400, R"({"message":"  ","error":"not consulted"})",
             ApiErrorKind::unknown, u"HTTP 400"_s, u"HTTP 400"_s);
        fail("message kept untrimmed", 418, R"({"message":" 茶壶 "})", ApiErrorKind::unknown, u" 茶壶 "_s,
             u" 茶壶 "_s);
        fail("429", 429, R"({"message":"Too Many Attempts."})", ApiErrorKind::rateLimited,
             u"Too Many Attempts."_s, u"操作过于频繁，请稍后再试"_s);
        fail("500 html", 500, "<html>Server Error</html>", ApiErrorKind::server, u"HTTP 500"_s,
             u"服务暂时不可用，请稍后重试"_s);
        // Without "message" or "error", the first text under "errors" serves as the message. The
        // clerk still gets the general text for server faults.
        fail("503 first error text", 503, R"({"errors":{"stock":"库存服务维护中"}})", ApiErrorKind::server,
             u"库存服务维护中"_s, u"服务暂时不可用，请稍后重试"_s);
    }

    void answers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, success);

        server->script("POST", "/api/x", ScriptedAnswer::raw(status, body, contentType));
        // A plain POST is sent once, so 5xx rows do not wait for repeats.
        const ApiResult<Json> result = run(client->post(u"/x"_s));
        // No refresher is installed here, so the 401 row also ends after one request instead of
        // trying to renew a token.
        QCOMPARE(server->requestCount(), 1);
        QCOMPARE(result.isSuccess(), success);
        if (success) {
            QFETCH(QByteArray, data);
            QCOMPARE(dumped(result.data()), data);
            return;
        }
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QString, userMessage);
        QFETCH(QString, fieldErrors);
        // The comparison of isSuccess() above has already left the test if the result was an
        // unexpected success, so there is an error to refer to.
        const ApiException& error = *result.error();
        QCOMPARE(int(error.kind), kind);
        QCOMPARE(error.message, message);
        QCOMPARE(error.userMessage(), userMessage);
        QCOMPARE(error.statusCode, std::optional<int>(status));
        QCOMPARE(describe(error.fieldErrors), fieldErrors);
    }

    // "names" is the exact header order expected of the built request. An empty "authorization" or
    // "store" means that the header must be missing, not that it is sent empty.
    void headers_data() {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<std::optional<qint64>>("storeId");
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<QByteArray>("store");

        const QList<QByteArray> base{"Accept", "Content-Type"};
        QTest::newRow("signed out") << std::optional<QString>() << std::optional<qint64>() << base
                                    << QByteArray() << QByteArray();
        QTest::newRow("token and store") << std::optional<QString>(u"tok|123"_s) << std::optional<qint64>(42)
                                         << (base + QList<QByteArray>{"Authorization", "X-Store-Id"})
                                         << QByteArray("Bearer tok|123") << QByteArray("42");
        // The two optionals are treated differently: an empty token counts as no token, while
        // store 0 is a value like any other and is sent as "0".
        QTest::newRow("empty token is not sent")
            << std::optional<QString>(u""_s) << std::optional<qint64>(0)
            << (base + QList<QByteArray>{"X-Store-Id"}) << QByteArray() << QByteArray("0");
        QTest::newRow("token without store")
            << std::optional<QString>(u"abc"_s) << std::optional<qint64>()
            << (base + QList<QByteArray>{"Authorization"}) << QByteArray("Bearer abc") << QByteArray();
        // Removing the carriage return and line feed turns the token into the one value
        // "abcX-Evil: 1". Left in, they would end the header and start a second one.
        QTest::newRow("line breaks stripped")
            << std::optional<QString>(u"abc\r\nX-Evil: 1"_s) << std::optional<qint64>(7)
            << (base + QList<QByteArray>{"Authorization", "X-Store-Id"}) << QByteArray("Bearer abcX-Evil: 1")
            << QByteArray("7");
    }

    void headers() {
        QFETCH(std::optional<QString>, token);
        QFETCH(std::optional<qint64>, storeId);
        QFETCH(QList<QByteArray>, names);
        QFETCH(QByteArray, authorization);
        QFETCH(QByteArray, store);
        client->token = token;
        client->storeId = storeId;

        // The order we hand to the network stack, which sends raw headers in order.
        QCOMPARE(client->buildRequest(u"/items"_s).rawHeaderList(), names);

        server->script("GET", "/api/items", ScriptedAnswer::json(200, "{}"));
        QVERIFY(run(client->get(u"/items"_s)).isSuccess());
        // value(0) gives an empty record if nothing arrived, so the comparisons fail with a
        // message instead of reading past the list.
        const RecordedRequest sent = server->requests().value(0);
        QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.hasHeader("Authorization"), !authorization.isEmpty());
        QCOMPARE(sent.header("Authorization"), authorization);
        QCOMPARE(sent.hasHeader("X-Store-Id"), !store.isEmpty());
        QCOMPARE(sent.header("X-Store-Id"), store);
        QVERIFY(!sent.hasHeader("X-Evil"));
    }

    // Base address and path must meet in exactly one slash, whichever side brings it, and the
    // query keeps the order of its pairs.
    void urls_data() {
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Query>("query");
        QTest::addColumn<QByteArray>("target");

        QTest::newRow("trailing slash, bare path")
            << u"/api/"_s << u"items"_s << Query() << QByteArray("/api/items");
        QTest::newRow("no slashes to spare")
            << u"/api"_s << u"items"_s << Query() << QByteArray("/api/items");
        QTest::newRow("both slashes") << u"/api/"_s << u"/items"_s << Query() << QByteArray("/api/items");
        QTest::newRow("empty values dropped")
            << u"/api"_s << u"/stock"_s
            << Query{{u"page"_s, u"2"_s}, {u"keyword"_s, u""_s}, {u"per_page"_s, u"20"_s}}
            << QByteArray("/api/stock?page=2&per_page=20");
        // With every value dropped, the question mark goes too.
        QTest::newRow("only empty values")
            << u"/api"_s << u"/stock"_s << Query{{u"keyword"_s, u""_s}} << QByteArray("/api/stock");
        // The space becomes %20 and the plus sign %2B, because a bare plus in a query is commonly
        // read as a space. The separators &, = and # are encoded in names and values alike, so
        // they cannot split the pair.
        QTest::newRow("values encoded")
            << u"/api"_s << u"/products"_s
            << Query{{u"keyword"_s, u"可乐 330ml+冰"_s}, {u"a&b"_s, u"c=d#e"_s}}
            << QByteArray("/api/products?keyword=%E5%8F%AF%E4%B9%90%20330ml%2B%E5%86%B0&a%26b=c%3Dd%23e");
    }

    void urls() {
        QFETCH(QString, basePath);
        QFETCH(QString, path);
        QFETCH(Query, query);
        QFETCH(QByteArray, target);
        client->setBaseUrl(server->url(basePath));
        QVERIFY(!client->baseUrl().endsWith(u'/'));

        // Answers any path, so a wrongly built address shows up in the comparison of targets below
        // and not as an unscripted request.
        server->setHandler([](const RecordedRequest&) { return ScriptedAnswer::json(200, "{}"); });
        QVERIFY(run(client->get(path, query)).isSuccess());
        QCOMPARE(server->requests().value(0).target, target);
    }

    void bodies_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<std::optional<Json>>("body");
        QTest::addColumn<QByteArray>("sent");

        // Key order, the null and the unescaped Chinese character must reach the server byte for
        // byte as written here.
        const Json row = parsed(R"({"name":"王","qty":2,"note":null,"lines":[{"id":1}]})");
        QTest::newRow("post with body")
            << QByteArray("POST") << std::optional<Json>(row)
            << QByteArray(R"({"name":"王","qty":2,"note":null,"lines":[{"id":1}]})");
        // POST, PUT and PATCH send {} when the caller gives no body; GET sends nothing at all.
        QTest::newRow("post without body") << QByteArray("POST") << std::optional<Json>() << QByteArray("{}");
        QTest::newRow("put without body") << QByteArray("PUT") << std::optional<Json>() << QByteArray("{}");
        QTest::newRow("put with body")
            << QByteArray("PUT") << std::optional<Json>(row)
            << QByteArray(R"({"name":"王","qty":2,"note":null,"lines":[{"id":1}]})");
        QTest::newRow("patch without body")
            << QByteArray("PATCH") << std::optional<Json>() << QByteArray("{}");
        QTest::newRow("get sends none") << QByteArray("GET") << std::optional<Json>() << QByteArray();
    }

    void bodies() {
        QFETCH(QByteArray, method);
        QFETCH(std::optional<Json>, body);
        QFETCH(QByteArray, sent);
        server->setHandler([](const RecordedRequest&) { return ScriptedAnswer::json(200, "{}"); });

        // Just a starting value, replaced by whichever branch runs.
        ApiResult<Json> result = ApiResult<Json>::failure({});
        if (method == "POST")
            result = run(client->post(u"/doc"_s, body));
        else if (method == "PUT")
            result = run(client->put(u"/doc"_s, body));
        else if (method == "PATCH")
            result = run(client->patch(u"/doc"_s, body));
        else
            result = run(client->get(u"/doc"_s));
        QVERIFY(result.isSuccess());
        const RecordedRequest request = server->requests().value(0);
        QCOMPARE(request.method, method);
        QCOMPARE(request.body, sent);
    }

    // Repeats wait 600 ms, then 1200 ms; only lower bounds are checked. Guards
    // against coarse timers, which once let the first pause end after 577 ms.
    void serverErrorRepeatedWithBackoff() {
        // One scripted answer serves all three requests. The retry delay is left at its default
        // here, since the pauses themselves are under test; other tests shorten it.
        server->script("GET", "/api/items", ScriptedAnswer::json(500, R"({"message":"boom"})"));
        const ApiResult<Json> result = run(client->get(u"/items"_s));
        QCOMPARE(result.error()->kind, ApiErrorKind::server);
        QCOMPARE(result.error()->message, u"boom"_s);
        const auto sent = server->requests();
        QCOMPARE(sent.size(), 3);
        QVERIFY2(gapMs(sent[0], sent[1]) >= 600, QByteArray::number(gapMs(sent[0], sent[1])).constData());
        QVERIFY2(gapMs(sent[1], sent[2]) >= 1200, QByteArray::number(gapMs(sent[1], sent[2])).constData());
    }

    // GET, PUT and PATCH are repeated whatever the "idempotent" column says; a POST is repeated
    // only when it is marked. Three requests are the limit, and a list of answers that runs out
    // goes on with its last one.
    void repeats_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("idempotent");
        QTest::addColumn<QList<ScriptedAnswer>>("answers");
        QTest::addColumn<int>("expectedCount");
        QTest::addColumn<int>("kind"); // -1: success

        const auto e500 = ScriptedAnswer::json(500, "{}");
        const auto ok = ScriptedAnswer::json(200, "{}");
        // Starts as a good 200 but breaks off after 5 bytes of the body, so the status alone would
        // look like success.
        const auto dropped = ScriptedAnswer::json(200, R"({"data":[1,2,3,4,5,6,7,8,9]})").droppedAfter(5);
        QTest::newRow("get 500 then 200") << QByteArray("GET") << false << QList{e500, ok} << 2 << -1;
        QTest::newRow("post 500 sent once")
            << QByteArray("POST") << false << QList{e500} << 1 << int(ApiErrorKind::server);
        QTest::newRow("idempotent post 500")
            << QByteArray("POST") << true << QList{e500} << 3 << int(ApiErrorKind::server);
        QTest::newRow("put 500") << QByteArray("PUT") << false << QList{e500} << 3
                                 << int(ApiErrorKind::server);
        QTest::newRow("patch 500") << QByteArray("PATCH") << false << QList{e500} << 3
                                   << int(ApiErrorKind::server);
        // A 4xx is the server's considered answer and would be the same again. 429 is left alone
        // as well, since repeating would add to the load it complains about.
        QTest::newRow("get 404 not repeated")
            << QByteArray("GET") << false << QList{ScriptedAnswer::json(404, "{}")} << 1
            << int(ApiErrorKind::notFound);
        QTest::newRow("get 429 not repeated")
            << QByteArray("GET") << false << QList{ScriptedAnswer::json(429, "{}")} << 1
            << int(ApiErrorKind::rateLimited);
        // A 200 whose body breaks off is a network failure, never a success.
        QTest::newRow("get dropped mid-answer")
            << QByteArray("GET") << false << QList{dropped} << 3 << int(ApiErrorKind::network);
        // The server may have acted before its answer was lost. Sending an unmarked POST again
        // could book the same change twice, so the failure goes to the caller after one request.
        QTest::newRow("post dropped mid-answer")
            << QByteArray("POST") << false << QList{dropped} << 1 << int(ApiErrorKind::network);
        QTest::newRow("post dropped after headers")
            << QByteArray("POST") << false << QList{dropped.droppedAfter(0)} << 1
            << int(ApiErrorKind::network);
        QTest::newRow("get dropped, then whole")
            << QByteArray("GET") << false << QList{dropped, ok} << 2 << -1;
    }

    void repeats() {
        QFETCH(QByteArray, method);
        QFETCH(bool, idempotent);
        QFETCH(QList<ScriptedAnswer>, answers);
        QFETCH(int, expectedCount);
        QFETCH(int, kind);
        // Shortens the pauses to 20 and 40 ms; with the default a row of three requests would wait
        // 1.8 seconds.
        client->setRetryBaseDelay(20ms);
        server->script(method, "/api/r", answers);

        std::optional<ApiResult<Json>> result;
        if (method == "GET")
            result.emplace(run(client->get(u"/r"_s)));
        else if (method == "POST")
            result.emplace(run(client->post(u"/r"_s, std::nullopt, postOptions(idempotent))));
        else if (method == "PUT")
            result.emplace(run(client->put(u"/r"_s, std::nullopt)));
        else
            result.emplace(run(client->patch(u"/r"_s)));

        QCOMPARE(server->requestCount(), expectedCount);
        QCOMPARE(result->isSuccess(), kind < 0);
        if (kind >= 0) {
            QCOMPARE(int(result->error()->kind), kind);
            // A network failure carries no status code, even in the rows where a 200 had arrived
            // before the connection broke.
            if (result->error()->kind == ApiErrorKind::network) {
                QVERIFY(!result->error()->message.isEmpty());
                QVERIFY(!result->error()->statusCode);
            }
        }
    }

    void timeLimit_data() {
        QTest::addColumn<bool>("idempotent");
        QTest::addColumn<int>("expectedCount");
        QTest::newRow("post") << false << 1;
        QTest::newRow("idempotent post") << true << 3;
    }

    // The limit holds for each attempt, not for the call as a whole: the idempotent row gets all
    // three requests out although each one stalls. It takes about 960 ms, three times 300 plus
    // pauses of 20 and 40.
    void timeLimit() {
        QFETCH(bool, idempotent);
        QFETCH(int, expectedCount);
        client->setRetryBaseDelay(20ms);
        server->script("POST", "/api/slow", ScriptedAnswer::stall());

        const ApiResult<Json> result =
            run(client->post(u"/slow"_s, Json::object(), postOptions(idempotent, 300ms)));
        QCOMPARE(result.error()->kind, ApiErrorKind::timeout);
        QCOMPARE(result.error()->message, u"请求超时"_s);
        QVERIFY(!result.error()->statusCode);
        QCOMPARE(result.error()->userMessage(), u"请求超时，请稍后重试"_s);
        QCOMPARE(server->requestCount(), expectedCount);
    }

    // A server that keeps sending, slowly, must still be cut off at the limit.
    void timeLimitCoversTheWholeAnswer() {
        // The body is 4011 bytes, and at one byte every 20 ms it would take about 80 seconds. A
        // limit that started afresh with each byte received would not end this call at 300 ms.
        const QByteArray body = "{\"rows\":\"" + QByteArray(4000, 'x') + "\"}";
        server->script("GET", "/api/trickle", ScriptedAnswer::json(200, body).trickled(1, 20ms));
        const ApiResult<Json> result = run(client->get(u"/trickle"_s, {}, 300ms));
        QCOMPARE(result.error()->kind, ApiErrorKind::timeout);
    }

    void unreachableServer() {
        client->setRetryBaseDelay(20ms);
        {
            // The server lives just long enough to lend its address. When the block ends its port
            // is closed, so the request that follows finds nobody listening.
            ScriptedHttpServer gone;
            client->setBaseUrl(gone.url(u"/api"_s));
        }
        const ApiResult<Json> result = run(client->post(u"/x"_s));
        QCOMPARE(result.error()->kind, ApiErrorKind::network);
        QVERIFY(!result.error()->message.isEmpty());
        QVERIFY(!result.error()->statusCode);
        QCOMPARE(result.error()->userMessage(), u"网络连接失败，请检查网络后重试"_s);
    }

    // A failure that repeating cannot fix (here a redirect the client refuses to
    // follow) is reported as network but sent only once.
    void nonSocketFailureNotRepeated() {
        // The script holds a GET, which the client would repeat after a dropped connection. The
        // single request counted below shows that the kind "network" does not by itself lead to a
        // repeat.
        ScriptedAnswer moved = ScriptedAnswer::raw(302, {}, {});
        moved.headers = {{"Location", "ftp://127.0.0.1/elsewhere"}};
        server->script("GET", "/api/moved", moved);
        const ApiResult<Json> result = run(client->get(u"/moved"_s));
        QCOMPARE(result.error()->kind, ApiErrorKind::network);
        QVERIFY(!result.error()->message.isEmpty());
        QCOMPARE(server->requestCount(), 1);
    }

    // The charset named in the content type decides how bytes become text. Without one, JSON is
    // read as UTF-8 and everything else as Latin-1; an unknown name falls back to Latin-1 too.
    void charsets_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("name"); // null: a failure of kind unknown

        const QString cola = u"可口可乐 330ml"_s;
        // Builds the object {"name": text} and encodes all of it, so the bytes sent really are in
        // the charset the row declares.
        const auto encoded = [](const char* charset, const QString& text) {
            QStringEncoder encoder(charset);
            return QByteArray(encoder.encode(u"{\"name\":\""_s + text + u"\"}"_s));
        };
        QTest::newRow("json without charset is utf-8")
            << encoded("UTF-8", cola) << QByteArray("application/json") << cola;
        QTest::newRow("gbk") << encoded("GBK", cola) << QByteArray("application/json; charset=GBK") << cola;
        QTest::newRow("gb18030 quoted")
            << encoded("GB18030", cola) << QByteArray("application/json;charset=\"gb18030\"") << cola;
        QTest::newRow("latin-1 named") << encoded("ISO-8859-1", u"café"_s)
                                       << QByteArray("application/json; charset=ISO-8859-1") << u"café"_s;
        QTest::newRow("unknown charset read as latin-1")
            << encoded("ISO-8859-1", u"café"_s) << QByteArray("application/json; charset=x-no-such")
            << u"café"_s;
        // The two UTF-8 bytes of é, C3 and A9, come out as two Latin-1 characters. The garbled
        // name is the expected result here.
        QTest::newRow("text without charset read as latin-1")
            << encoded("UTF-8", u"é"_s) << QByteArray("text/plain") << QString::fromLatin1("\xc3\xa9");
        QTest::newRow("no content type read as latin-1")
            << encoded("UTF-8", u"é"_s) << QByteArray() << QString::fromLatin1("\xc3\xa9");
        // In UTF-8 the byte E9 opens a sequence of three, but a quotation mark follows, so the
        // text cannot be decoded. The null name marks the row as a failure.
        QTest::newRow("malformed utf-8")
            << QByteArray("{\"name\":\"caf\xe9\"}") << QByteArray("application/json") << QString();
    }

    void charsets() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, name);
        server->script("GET", "/api/p", ScriptedAnswer::raw(200, bytes, contentType));

        const ApiResult<Json> result = run(client->get(u"/p"_s));
        // Tests for null and not for empty, since null is the table's mark for a failure.
        if (name.isNull()) {
            QCOMPARE(result.error()->kind, ApiErrorKind::unknown);
            QVERIFY(!result.error()->message.isEmpty());
            QCOMPARE(server->requestCount(), 1); // not repeated
            return;
        }
        QVERIFY(result.isSuccess());
        QCOMPARE(jsonText(jsonAt(result.data(), "name")), name);
    }

    void hugeBody_data() {
        QTest::addColumn<bool>("json");
        QTest::newRow("json rows") << true;
        QTest::newRow("not json") << false;
    }

    // A body of several megabytes must pass whole when it is JSON, and must still be refused when
    // it is not.
    void hugeBody() {
        QFETCH(bool, json);
        // Several megabytes in few rows: long texts keep the debug build quick.
        constexpr int rows = 5000;
        // The text is 11 characters of 3 bytes each, so 30 copies make 990 bytes. Over 5000 rows
        // that is 4.95 million bytes from remarks alone, above the 4 MiB checked below and well
        // under the client's 16 MiB limit.
        const QByteArray remark = QString(u"临期商品，请优先出库。"_s.repeated(30)).toUtf8();
        QByteArray body;
        if (json) {
            body = "[";
            for (int i = 0; i < rows; ++i) {
                if (i)
                    body += ',';
                body += "{\"id\":" + QByteArray::number(i) +
                        ",\"name\":\"农夫山泉饮用天然水 550ml\",\"barcode\":\"6921168509256\",\"remark\":\"" +
                        remark + "\"}";
            }
            body += "]";
        } else {
            body = QByteArray(6 * 1024 * 1024, 'x');
        }
        QVERIFY(body.size() > 4 * 1024 * 1024);
        server->script("GET", "/api/all", ScriptedAnswer::json(200, body));

        // Matters for the body that is not JSON: it counts as a network failure, and a GET is
        // repeated after one.
        client->setRetryBaseDelay(1ms);
        const ApiResult<Json> result = run(client->get(u"/all"_s));
        if (!json) { // megabytes of something else are no answer either
            QCOMPARE(result.error()->kind, ApiErrorKind::network);
            return;
        }
        QVERIFY(result.isSuccess());
        QCOMPARE(ErpApiClient::extractList(result.data()).size(), size_t(rows));
    }

    // A 2xx is a success only when its body is the service's JSON or nothing:
    // a captive portal, a proxy or a wrong address answers 200 with a page.
    void successNeedsTheServicesAnswer_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("expectedCount");
        QTest::addColumn<int>("kind"); // -1: success
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("message");

        const QByteArray json = "application/json";
        const QByteArray portal = "<!DOCTYPE html><html><head><title>无线网络认证</title></head>"
                                  "<body><h1>请先登录</h1></body></html>";
        const QString unreadable = u"服务器返回的数据无法识别"_s;
        const QString tooDeep = u"服务器返回的数据层级过深，已拒收"_s;
        // Failure rows leave the "data" column empty; the test does not read it for them.
        const auto failure = [&](const char* name, QByteArray method, QByteArray body, QByteArray type,
                                 int count, ApiErrorKind kind, QString message) {
            QTest::newRow(name) << method << body << type << count << int(kind) << QByteArray() << message;
        };
        failure("portal page to a post", "POST", portal, "text/html; charset=utf-8", 1, ApiErrorKind::network,
                unreadable);
        // A portal may let the terminal through a moment later.
        failure("portal page to a get, repeated", "GET", portal, "text/html", 3, ApiErrorKind::network,
                unreadable);
        failure("portal page sent as json", "POST", portal, json, 1, ApiErrorKind::network, unreadable);
        failure("plain text", "POST", "OK", "text/plain", 1, ApiErrorKind::network, unreadable);
        // This and the next two rows are valid JSON, but neither an object nor an array, so they
        // are not taken for the service's answer.
        failure("bare number", "POST", "42", json, 1, ApiErrorKind::network, unreadable);
        failure("bare text", "POST", "\"saved\"", json, 1, ApiErrorKind::network, unreadable);
        failure("null", "POST", "null", json, 1, ApiErrorKind::network, unreadable);
        failure("json broken off", "POST", "{\"data\":{\"id\":12,\"no\":\"BS", json, 1, ApiErrorKind::network,
                unreadable);
        // 64 levels are accepted and 65 refused. The kind is "unknown" rather than "network", so
        // even a GET is sent once: the same answer would be just as deep the second time.
        failure("65 levels", "GET", nested(65), json, 1, ApiErrorKind::unknown, tooDeep);
        // A parser that calls itself for each level could run out of stack here, so the depth has
        // to be refused before that happens.
        failure("deep enough to overflow the stack", "GET", nested(200000), json, 1, ApiErrorKind::unknown,
                tooDeep);
        // Objects count as levels like arrays: one object around 64 arrays makes 65.
        failure("deep inside an object", "POST", R"({"data":)" + nested(64) + "}", json, 1,
                ApiErrorKind::unknown, tooDeep);
        // The text holds 100 opening brackets, an escaped quotation mark and a brace. Counting
        // must skip texts and must not take the escaped quotation mark for the end of one, or the
        // brace after it would count as well.
        QTest::newRow("brackets inside texts do not count")
            << QByteArray("POST") << QByteArray("{\"note\":\"" + QByteArray(100, '[') + "\\\"{\"}") << json
            << 1 << -1 << QByteArray("{\"note\":\"" + QByteArray(100, '[') + "\\\"{\"}") << QString();
        // Depth is measured on the body as received. The client then wraps the array under "data",
        // which adds a level to the result without it being refused.
        QTest::newRow("64 levels") << QByteArray("GET") << nested(64) << json << 1 << -1
                                   << QByteArray(R"({"data":)" + nested(64) + "}") << QString();
        // Whitespace counts as no body whatever the content type says, so this is an empty success
        // although it is labelled HTML.
        QTest::newRow("blank") << QByteArray("POST") << QByteArray("\n \n") << QByteArray("text/html") << 1
                               << -1 << QByteArray("{}") << QString();
    }

    void successNeedsTheServicesAnswer() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(int, expectedCount);
        QFETCH(int, kind);
        // The portal page sent to a GET is requested three times, so the default pauses would slow
        // that row down.
        client->setRetryBaseDelay(1ms);
        server->script(method, "/api/doc", ScriptedAnswer::raw(200, body, contentType));

        const ApiResult<Json> result =
            run(method == "GET" ? client->get(u"/doc"_s) : client->post(u"/doc"_s, Json{{"qty", 2}}));
        QCOMPARE(server->requestCount(), expectedCount);
        QCOMPARE(result.isSuccess(), kind < 0);
        if (kind < 0) {
            QFETCH(QByteArray, data);
            QCOMPARE(dumped(result.data()), data);
            return;
        }
        QFETCH(QString, message);
        QCOMPARE(int(result.error()->kind), kind);
        QCOMPARE(result.error()->message, message);
        // The server did answer 200, but the error leaves the status out, so a caller cannot
        // mistake it for an HTTP verdict.
        QVERIFY(!result.error()->statusCode);
        QVERIFY(!result.error()->userMessage().isEmpty());
        // The decoder gives the same verdict for text handed in from elsewhere.
        QCOMPARE(int(ErpApiClient::decodeAnswer(200, QString::fromUtf8(body)).error()->kind), kind);
    }

    // Answers that break off or never end are failures, never an empty success.
    void brokenOffAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("kind"); // -1: success
        QTest::addColumn<QByteArray>("data");

        // Shared opening of each raw answer. It lacks the closing blank line, which every row adds
        // after its own length, connection or chunk header.
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        // Announces 40 bytes and sends 17 before closing.
        QTest::newRow("shorter than its length")
            << QByteArray(head + "Content-Length: 40\r\n\r\n" + R"({"data":[{"id":1})")
            << int(ApiErrorKind::network) << QByteArray();
        // Nothing announces a length, so closing is the regular end of the body. That it is
        // incomplete shows only when the JSON is read.
        QTest::newRow("closed mid-body without a length")
            << QByteArray(head + "Connection: close\r\n\r\n" + R"({"data":[{"id":1},{"id")")
            << int(ApiErrorKind::network) << QByteArray();
        // Chunk sizes are hexadecimal: 20 promises 32 bytes, of which 17 arrive.
        QTest::newRow("closed inside a chunk")
            << QByteArray(head + "Transfer-Encoding: chunked\r\n\r\n20\r\n" + R"({"data":[{"id":1})")
            << int(ApiErrorKind::network) << QByteArray();
        // Here 11 means 17 bytes, and the chunk is whole. What is missing is the chunk of size 0
        // that ends such a body.
        QTest::newRow("closed after a whole chunk")
            << QByteArray(head + "Transfer-Encoding: chunked\r\n\r\n11\r\n" + R"({"data":[{"id":1})" + "\r\n")
            << int(ApiErrorKind::network) << QByteArray();
        QTest::newRow("whole without a length")
            << QByteArray(head + "Connection: close\r\n\r\n" + R"({"ok":true})") << -1
            << QByteArray(R"({"ok":true})");
        // With no length to go by, the limit has to take effect on the bytes as they come in.
        QTest::newRow("over 16 MiB without a length")
            << QByteArray(head + "Connection: close\r\n\r\n" + "{\"rows\":\"" +
                          QByteArray(17 * 1024 * 1024, 'x') + "\"}")
            << int(ApiErrorKind::unknown) << QByteArray();
    }

    void brokenOffAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(int, kind);
        // Answers every request with the row's bytes, whatever the path, so the /api below is
        // there just to keep the address in its usual form.
        RawHttpServer raw(answer);
        client->setBaseUrl(raw.url(u"/api"_s));
        // An unmarked POST is sent once, so exactly one answered request is expected in every row.
        const ApiResult<Json> result = run(client->post(u"/adjusts"_s, Json{{"qty", 1}}));
        QCOMPARE(raw.requests, 1);
        QCOMPARE(result.isSuccess(), kind < 0);
        if (kind < 0) {
            QFETCH(QByteArray, data);
            QCOMPARE(dumped(result.data()), data);
            return;
        }
        QCOMPARE(int(result.error()->kind), kind);
        QVERIFY(!result.error()->message.isEmpty());
        QVERIFY(!result.error()->statusCode);
    }

    // An answer announced beyond 16 MiB is refused when its headers arrive,
    // not after the whole of it was held in memory: sent this slowly, it would
    // run into the time limit instead.
    void oversizedAnswerRefusedByItsLength() {
        // In pieces of 64 KiB every 500 ms, 17 MiB takes 272 pieces, or about 136 seconds. Since
        // the call may last 8 seconds, getting the size error and not a timeout shows that the
        // body was not waited for.
        QByteArray body = "{\"rows\":\"" + QByteArray(17 * 1024 * 1024, 'x') + "\"}";
        server->script("GET", "/api/all", ScriptedAnswer::json(200, body).trickled(64 * 1024, 500ms));
        const ApiResult<Json> result = run(client->get(u"/all"_s, {}, 8s));
        QCOMPARE(result.error()->kind, ApiErrorKind::unknown);
        QCOMPARE(result.error()->message, u"服务器返回的数据过大（超过 16 MB），已拒收"_s);
        QCOMPARE(server->requestCount(), 1);
    }

    // The bearer token goes with a redirect only to the same scheme, host and port.
    void redirects_data() {
        // "{same}" and "{other}": the two servers' addresses; "{port}": this one's port
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("followed");
        QTest::newRow("same origin, relative") << u"/api/target"_s << true;
        QTest::newRow("same origin, absolute") << u"{same}/api/target"_s << true;
        QTest::newRow("another port") << u"{other}/api/target"_s << false;
        // Both names lead to the same machine, but the host is compared as written, so this counts
        // as another origin and is not followed.
        QTest::newRow("another name for this host") << u"http://localhost:{port}/api/target"_s << false;
        QTest::newRow("another scheme") << u"https://127.0.0.1:{port}/api/target"_s << false;
    }

    void redirects() {
        QFETCH(QString, location);
        QFETCH(bool, followed);
        ScriptedHttpServer other;
        // Ports are known only once both servers listen, so the table holds placeholders that are
        // filled in here.
        location.replace(u"{same}"_s, server->url())
            .replace(u"{other}"_s, other.url())
            .replace(u"{port}"_s, QString::number(server->port()));
        ScriptedAnswer moved = ScriptedAnswer::raw(302, {}, {});
        moved.headers = {{"Location", location.toUtf8()}};
        server->script("POST", "/api/start", moved);
        // Scripted as a GET although the request starts as a POST: after a 302 the redirect is
        // followed with GET.
        server->script("GET", "/api/target", ScriptedAnswer::json(200, R"({"reached":true})"));
        other.setHandler(
            [](const RecordedRequest&) { return ScriptedAnswer::json(200, R"({"reached":true})"); });
        client->token = u"secret"_s;

        const ApiResult<Json> result = run(client->post(u"/start"_s, Json{{"qty", 1}}));
        // Holds for every row: the second server must see no request at all, not merely one
        // without the token.
        QCOMPARE(other.requestCount(), 0);
        if (followed) {
            QVERIFY(result.isSuccess());
            QCOMPARE(jsonText(jsonAt(result.data(), "reached")), u"true"_s);
            QCOMPARE(server->requests("GET", "/api/target").value(0).header("Authorization"),
                     QByteArray("Bearer secret"));
            return;
        }
        // The refused redirects to this server's own port must not arrive either. Together with
        // the total of 1 below, this shows that the POST was neither followed nor repeated.
        QCOMPARE(server->requestCount("GET", "/api/target"), 0);
        QCOMPARE(result.error()->kind, ApiErrorKind::network);
        QVERIFY(!result.error()->message.isEmpty());
        QVERIFY(!result.error()->statusCode);
        QCOMPARE(server->requestCount(), 1);
    }

    // A renewal that ends after the clerk signed out (or someone signed in
    // anew) belongs to a session that is over: its token is dropped, and the
    // session now in place is neither replaced nor signed out.
    void renewalOfAnEndedSessionIsDropped_data() {
        // The token found in place when the renewal ends: none after signing out, another one
        // after signing in anew.
        QTest::addColumn<std::optional<QString>>("tokenMeanwhile");
        QTest::newRow("signed out") << std::optional<QString>();
        QTest::newRow("signed in again") << std::optional<QString>(u"next"_s);
    }

private:
    // The service takes only the renewed token "new", which the renewal hands
    // out once `gate` is passed; "old" is the token that expired.
    void renewThrough(Gate& gate) {
        answerOnlyRenewedToken();
        client->token = u"old"_s;
        // Holds the gate by reference and waits on it, so the test decides what happens between
        // the 401 and the new token. This helper sits outside the slots because QTest would
        // otherwise take it for a test.
        client->tokenRefresher = [this, &gate]() -> QCoro::Task<std::optional<QString>> {
            ++refresherCalls;
            co_await gate.passed();
            co_return u"new"_s;
        };
        client->onUnauthorized = [this] {
            ++unauthorizedCalls;
        };
    }

private Q_SLOTS:
    void renewalOfAnEndedSessionIsDropped() {
        QFETCH(std::optional<QString>, tokenMeanwhile);
        Gate gate;
        renewThrough(gate);

        std::optional<ApiResult<Json>> result;
        startInto(client->get(u"/a"_s), &result);
        // Waits until the 401 has come back and the request has joined the renewal. Changing the
        // token earlier could let the request go out with the new one and miss the case.
        QTRY_COMPARE(client->tokenRenewalWaiters(), 1);
        client->token = tokenMeanwhile; // what signing out and in does
        gate.open();
        QTRY_VERIFY(result);

        QCOMPARE(client->token, tokenMeanwhile);
        // The waiting request ends with its 401 and is not sent again, as the new session may
        // belong to someone else. Nor is that session signed out, hence the 0 below.
        QCOMPARE(result->error()->kind, ApiErrorKind::unauthorized);
        QCOMPARE(unauthorizedCalls, 0);
        QCOMPARE(server->requestCount("GET", "/api/a"), 1);
        QCOMPARE(refresherCalls, 1);
    }

    // The faults that double or lose work, from the development service: it
    // books the change, and the answer is lost or spoilt on the way back.
    void spoiltAnswersAfterTheServiceActed_data() {
        // "quantity" differs in each row because all rows write to the same line of one running
        // server. Were it the same, a value booked by an earlier row could pass for this row's.
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("quantity");
        QTest::newRow("html page") << QByteArray(R"({"action":"apply_then_html"})")
                                   << int(ApiErrorKind::network) << 11;
        QTest::newRow("cut-off body")
            << QByteArray(R"({"action":"truncate"})") << int(ApiErrorKind::network) << 12;
        QTest::newRow("504") << QByteArray(R"({"action":"apply_then_status","status":504})")
                             << int(ApiErrorKind::server) << 13;
        // Two: Qt re-sends once by itself when a connection closes unanswered.
        QTest::newRow("dropped") << QByteArray(R"({"action":"apply_then_drop","count":2})")
                                 << int(ApiErrorKind::network) << 14;
    }

    void spoiltAnswersAfterTheServiceActed() {
        QFETCH(QByteArray, fault);
        QFETCH(int, kind);
        QFETCH(int, quantity);
        // Started by the first row and kept for the others, so their bookings add up on one
        // server.
        if (!devserver) {
            devserver = std::make_unique<testsupport::DevServerProcess>();
            QVERIFY2(devserver->isRunning(), qPrintable(devserver->output()));
        }
        // A client of its own, since the member `client` talks to the scripted server.
        ErpApiClient api(devserver->baseUrl());
        api.setRetryBaseDelay(1ms);
        Json login = Json::object();
        login["account"] = testsupport::DevServerProcess::demoAccount().toStdString();
        login["password"] = testsupport::DevServerProcess::demoPassword().toStdString();
        const ApiResult<Json> signedIn = run(api.post(u"/login"_s, login));
        QVERIFY(signedIn.isSuccess());
        api.token = jsonText(jsonAt(signedIn.data(), "token"));

        const ApiResult<Json> tasks = run(api.get(u"/stock-counts"_s, {{u"status"_s, u"pending"_s}}));
        const qint64 taskId =
            jsonIntOrNull(jsonAt(ErpApiClient::extractList(tasks.data()).at(0), "id")).value();
        const QString taskPath = u"/stock-counts/"_s + QString::number(taskId);
        // Fetches the task anew at each call, so the last comparison sees what the server holds
        // and not what the client believes.
        const auto lineOf = [&] {
            const ApiResult<Json> task = run(api.get(taskPath));
            return jsonAt(jsonAt(jsonAt(task.data(), "data"), "check"), "items").at(0);
        };
        const qint64 lineId = jsonIntOrNull(jsonAt(lineOf(), "id")).value();

        // Cutting off the 4 characters of "/api" gives the server's root, where the path for
        // arming faults is found.
        ErpApiClient dev(devserver->baseUrl().chopped(4)); // the development API lives beside /api
        Json armed = Json::parse(fault.toStdString());
        // The fault is tied to the one path that takes the counts, so signing in and reading the
        // task are not disturbed.
        armed["path"] = QString(u"/api"_s + taskPath + u"/items"_s).toStdString();
        QVERIFY(run(dev.post(u"/__dev/faults"_s, armed)).isSuccess());

        Json counts = Json::object();
        counts["items"] = Json::array({Json{{"id", lineId}, {"actual_qty", quantity}}});
        ApiPostOptions once; // sent once, so the client sees the fault
        // Goes through send() because put() would repeat the request after a failure. The repeat
        // could meet a healthy server and hide the fault.
        const ApiResult<Json> result = run(api.send("PUT", taskPath + u"/items"_s, counts, once));
        // Disarmed before anything is checked: a failing check leaves the test at once, and a
        // fault still armed would then reach the next row.
        QVERIFY(run(dev.send("DELETE", u"/__dev/faults"_s, std::nullopt, once)).isSuccess());

        QVERIFY2(result.isFailure(), "a spoilt answer counted as success");
        QCOMPARE(int(result.error()->kind), kind);
        QCOMPARE(jsonDouble(jsonAt(lineOf(), "actual_qty")), double(quantity)); // and yet it was booked
    }

    void concurrentUnauthorizedShareOneRenewal() {
        Gate gate;
        renewThrough(gate);

        // Both live on the stack and are written to by the running requests, so the test must not
        // end normally before both are filled.
        std::optional<ApiResult<Json>> first, second;
        startInto(client->get(u"/a"_s), &first);
        startInto(client->post(u"/b"_s, Json{{"qty", 1}}), &second);
        // Both requests got their 401 and now wait for the same renewal.
        QTRY_COMPARE(client->tokenRenewalWaiters(), 2);
        gate.open();
        QTRY_VERIFY(first && second);

        // One renewal for two refused requests. A second one could make the first one's token
        // invalid on a server that allows one token at a time.
        QCOMPARE(refresherCalls, 1);
        QCOMPARE(unauthorizedCalls, 0);
        QCOMPARE(client->token, std::optional<QString>(u"new"_s));
        QVERIFY(first->isSuccess());
        QVERIFY(second->isSuccess());
        QCOMPARE(jsonText(jsonAt(second->data(), "path")), u"/api/b"_s);
        // Each request went out twice, first with the expired token and then with the new one, and
        // not a third time.
        for (const QByteArray& path : {QByteArray("/api/a"), QByteArray("/api/b")}) {
            const auto sent = server->requests(path == "/api/a" ? "GET" : "POST", path);
            QCOMPARE(sent.size(), 2);
            QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer old"));
            QCOMPARE(sent[1].header("Authorization"), QByteArray("Bearer new"));
        }
        // The POST is sent again with its full body. That cannot book twice here, because the
        // server refused the first attempt with its 401.
        QCOMPARE(server->requests("POST", "/api/b").value(1).body, QByteArray(R"({"qty":1})"));
    }

    void failedRenewalSignsOutOnce() {
        answerOnlyRenewedToken();
        client->token = u"old"_s;
        Gate gate;
        // Waits on the gate like renewThrough(), but comes back without a token, as when the
        // server no longer accepts the session.
        client->tokenRefresher = [this, &gate]() -> QCoro::Task<std::optional<QString>> {
            ++refresherCalls;
            co_await gate.passed();
            co_return std::nullopt;
        };
        std::optional<ApiResult<Json>> first, second;
        bool resultsArrivedBeforeSignOut = false;
        // Notes whether a caller already had its result when the sign-out came. The order matters:
        // code that reads the failure should find the session already ended.
        client->onUnauthorized = [&] {
            ++unauthorizedCalls;
            resultsArrivedBeforeSignOut = first.has_value() || second.has_value();
        };

        startInto(client->get(u"/a"_s), &first);
        startInto(client->get(u"/b"_s), &second);
        QTRY_COMPARE(client->tokenRenewalWaiters(), 2);
        gate.open();
        QTRY_VERIFY(first && second);

        QCOMPARE(refresherCalls, 1);
        // Two requests waited, but the clerk is signed out once, not once for each.
        QCOMPARE(unauthorizedCalls, 1);
        QVERIFY(!resultsArrivedBeforeSignOut);
        QCOMPARE(first->error()->kind, ApiErrorKind::unauthorized);
        QCOMPARE(second->error()->kind, ApiErrorKind::unauthorized);
        QCOMPARE(server->requestCount(), 2); // nothing re-sent
    }

    void renewalsOwnUnauthorizedDoesNotRecurse() {
        installSessionRefresher();
        client->token = u"old"_s;
        // Even the renewal gets a 401. Without its exemption it would join the queue for a renewal
        // that cannot end before it does, and the call would hang.
        server->setHandler([](const RecordedRequest&) { return ScriptedAnswer::json(401, "{}"); });

        const ApiResult<Json> result = run(client->get(u"/items"_s));
        QCOMPARE(result.error()->kind, ApiErrorKind::unauthorized);
        QCOMPARE(result.error()->statusCode, std::optional<int>(401));
        QCOMPARE(refresherCalls, 1);
        QCOMPARE(unauthorizedCalls, 1);
        QCOMPARE(server->requestCount("POST", "/api/refresh"), 1);
        // With no new token there is no point in sending the request again, so its first 401 is
        // the final answer.
        QCOMPARE(server->requestCount("GET", "/api/items"), 1);
    }

    void secondUnauthorizedAfterRenewalIsFinal() {
        installSessionRefresher();
        client->token = u"old"_s;
        server->script("POST", "/api/refresh", ScriptedAnswer::json(200, R"({"token":"new"})"));
        // Refuses every attempt, the new token included, as a server might for one particular
        // path.
        server->script("GET", "/api/items", ScriptedAnswer::json(401, R"({"message":"Unauthenticated."})"));

        const ApiResult<Json> result = run(client->get(u"/items"_s));
        QCOMPARE(result.error()->kind, ApiErrorKind::unauthorized);
        QCOMPARE(result.error()->message, u"Unauthenticated."_s);
        QCOMPARE(refresherCalls, 1);
        // The renewal worked, so the session is good and nobody is signed out. The caller alone
        // learns of the refusal, and no second renewal is tried.
        QCOMPARE(unauthorizedCalls, 0);
        const auto sent = server->requests("GET", "/api/items");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].header("Authorization"), QByteArray("Bearer new"));
        // The renewal itself went out with the old token.
        QCOMPARE(server->requests("POST", "/api/refresh").value(0).header("Authorization"),
                 QByteArray("Bearer old"));
    }

    void renewedRequestKeepsItsRepeats() {
        installSessionRefresher();
        client->setRetryBaseDelay(20ms);
        client->token = u"old"_s;
        // The null under "access_token" must not get in the way: the refresher reads "token" and
        // finds "new".
        server->script("POST", "/api/refresh",
                       ScriptedAnswer::json(200, R"({"access_token":null,"token":"new"})"));
        // In order: the expired token is refused, the renewed request meets a server fault, and
        // its repeat succeeds. A renewal must not turn the following 500 into a final failure.
        server->script("GET", "/api/items",
                       {ScriptedAnswer::json(401, "{}"), ScriptedAnswer::json(500, "{}"),
                        ScriptedAnswer::json(200, R"({"ok":true})")});
        const ApiResult<Json> result = run(client->get(u"/items"_s));
        QVERIFY(result.isSuccess());
        QCOMPARE(server->requestCount("GET", "/api/items"), 3);
    }

    void unauthorizedWithoutRefresherReturnsAtOnce() {
        // Installed to show that it is not called. Without a refresher a 401 goes straight to the
        // caller; at sign-in it means a wrong password, and there is no session to end.
        client->onUnauthorized = [this] {
            ++unauthorizedCalls;
        };
        server->script("POST", "/api/login", ScriptedAnswer::json(401, R"({"message":"账号或密码错误"})"));
        const ApiResult<Json> result = run(client->post(u"/login"_s, Json{{"account", "a"}}));
        QCOMPARE(result.error()->kind, ApiErrorKind::unauthorized);
        QCOMPARE(result.error()->message, u"账号或密码错误"_s);
        QCOMPARE(unauthorizedCalls, 0);
        QCOMPARE(server->requestCount(), 1);
    }

    // Regression: a refresher that throws must count as "no token", not escape
    // to the caller or leave the waiting requests hanging.
    void throwingRefresherCountsAsNothing() {
        answerOnlyRenewedToken();
        client->token = u"old"_s;
        client->tokenRefresher = [this]() -> QCoro::Task<std::optional<QString>> {
            ++refresherCalls;
            // The pause makes the exception come out while the client is waiting for the task, not
            // during the call that creates it.
            co_await QCoro::sleepFor(1ms);
            throw std::runtime_error("keyring locked");
            co_return std::nullopt;
        };
        client->onUnauthorized = [this] {
            ++unauthorizedCalls;
        };
        const ApiResult<Json> result = run(client->get(u"/items"_s));
        QCOMPARE(result.error()->kind, ApiErrorKind::unauthorized);
        QCOMPARE(unauthorizedCalls, 1);
        // The waiting list must be empty again, or later requests would join a renewal that has
        // already ended.
        QCOMPARE(client->tokenRenewalWaiters(), 0);

        // The next expiry starts a fresh renewal.
        const ApiResult<Json> again = run(client->get(u"/items"_s));
        QVERIFY(!again.isSuccess());
        // One call for each expiry shows that the failed renewal was put away and did not block
        // the next.
        QCOMPARE(refresherCalls, 2);
    }
};

// Registers the class with the test runner. The moc include after it is needed because the
// Q_OBJECT classes are defined in a source file and not in a header.
TALLYPORT_GUILESS_TEST(ErpApiClientTest)
#include "api_client_test.moc"

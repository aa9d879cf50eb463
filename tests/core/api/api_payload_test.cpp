// The pure parts of the API client: list and paging readers, message and
// field-error extraction, the exception's texts and the socket guard.
#include "api/api_client.h"
#include "api/list_page.h"
#include "api/socket_guard.h"
#include "test_registry.h"
#include "util/json_num.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The body ends at the first NUL byte, as this takes a C string. The table rows are plain text, so
// constData() passes them whole.
Json parsed(const char* text) {
    return Json::parse(text);
}
// Tests compare this compact text instead of Json values, so key order and the written form of
// numbers count too.
QByteArray dumped(const Json& json) {
    return QByteArray::fromStdString(json.dump());
}
} // namespace

// The exceptionTexts table has columns of these two types, and QTest stores its cells through the
// meta type system.
Q_DECLARE_METATYPE(ApiErrorKind)
Q_DECLARE_METATYPE(std::optional<int>)

class ApiPayloadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fix where the list is looked for. A body that is an array is the list itself, and
    // so is an array under data. When data is an object, its own data, items or list is taken. The
    // second column is the compact dump of the rows expected.
    void extractList_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("rows");

        // Elements that are not objects are dropped without failing the list: of six, the 2, the
        // "x", the null and the [] go, and ids 1 and 2 stay in their order.
        QTest::newRow("data array, non-objects skipped")
            << QByteArray(R"({"data":[{"id":1},2,"x",null,[],{"id":2}]})")
            << QByteArray(R"([{"id":1},{"id":2}])");
        QTest::newRow("paginated data.data")
            << QByteArray(R"({"data":{"current_page":1,"data":[{"id":1}]}})") << QByteArray(R"([{"id":1}])");
        QTest::newRow("data.items") << QByteArray(R"({"data":{"items":[{"id":3}]}})")
                                    << QByteArray(R"([{"id":3}])");
        QTest::newRow("data.list") << QByteArray(R"({"data":{"list":[{"id":4}]}})")
                                   << QByteArray(R"([{"id":4}])");
        // A null under data.data counts as absent and the search goes on to items. The object in
        // the row "data.data is an object" ends the search instead.
        QTest::newRow("data.data null falls to items")
            << QByteArray(R"({"data":{"data":null,"items":[{"id":7}]}})") << QByteArray(R"([{"id":7}])");
        // Null data is treated like a missing key, so the body itself is searched and its items
        // give id 5.
        QTest::newRow("null data falls to the body")
            << QByteArray(R"({"data":null,"items":[{"id":5}]})") << QByteArray(R"([{"id":5}])");
        QTest::newRow("no data key") << QByteArray(R"({"list":[{"id":6}],"total":1})")
                                     << QByteArray(R"([{"id":6}])");
        // A lone object is not wrapped into a list of one; the answer has no rows.
        QTest::newRow("data.data is an object")
            << QByteArray(R"({"data":{"data":{"id":1}}})") << QByteArray("[]");
        // The fallback to the body is for null or missing data. Text under data gives no rows,
        // although items beside it holds one.
        QTest::newRow("data is text")
            << QByteArray(R"({"data":"oops","items":[{"id":1}]})") << QByteArray("[]");
        QTest::newRow("bare array body") << QByteArray(R"([{"id":8},1])") << QByteArray(R"([{"id":8}])");
        QTest::newRow("null body") << QByteArray("null") << QByteArray("[]");
        QTest::newRow("number body") << QByteArray("3") << QByteArray("[]");
        // A Json type that sorts its keys would dump a before z and fail here, so the type must
        // keep the order in which the keys arrived.
        QTest::newRow("row key order kept")
            << QByteArray(R"({"data":[{"z":1,"a":2}]})") << QByteArray(R"([{"z":1,"a":2}])");
    }

    void extractList() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, rows);
        // Wrapping the rows in one Json array lets a single comparison check their number, order
        // and content; an empty list dumps as [].
        QCOMPARE(dumped(Json(ErpApiClient::extractList(parsed(body.constData())))), rows);
    }

    // Each field that cannot be read falls back on its own: page 1, last page 1, total 0. The rows
    // cover paging data at the top of the body, in data, in meta inside data and in meta beside
    // data.
    void extractPagination_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("currentPage");
        QTest::addColumn<int>("lastPage");
        QTest::addColumn<qint64>("total");

        QTest::newRow("no paging data") << QByteArray(R"({"data":[{"id":1}]})") << 1 << 1 << qint64(0);
        QTest::newRow("empty object") << QByteArray("{}") << 1 << 1 << qint64(0);
        QTest::newRow("paginator in data")
            << QByteArray(R"({"data":{"current_page":2,"last_page":5,"total":93}})") << 2 << 5 << qint64(93);
        QTest::newRow("meta beside rows")
            << QByteArray(R"({"data":[],"meta":{"current_page":3,"last_page":4,"total":61}})") << 3 << 4
            << qint64(61);
        // Here data is an object but holds no paging fields, so the search moves on to the meta
        // beside it.
        QTest::newRow("meta beside a data object")
            << QByteArray(R"({"data":{"items":[]},"meta":{"current_page":2,"last_page":6,"total":58}})") << 2
            << 6 << qint64(58);
        // The two sources are not merged. The page stays 1 although meta says 5, and the total
        // missing from data becomes 0.
        QTest::newRow("paging in data wins over meta beside it")
            << QByteArray(R"({"data":{"current_page":1,"last_page":2},"meta":{"current_page":5}})") << 1 << 2
            << qint64(0);
        QTest::newRow("meta inside data")
            << QByteArray(R"({"data":{"meta":{"current_page":2,"last_page":2,"total":11}}})") << 2 << 2
            << qint64(11);
        // Fractions are cut off, not rounded: rounding would give 3, 4 and 11 in place of 2, 3 and
        // 10.
        QTest::newRow("reals truncated")
            << QByteArray(R"({"current_page":2.9,"last_page":3.99,"total":10.7})") << 2 << 3 << qint64(10);
        // Text is read as a number, with blanks around it ignored. The missing last_page keeps its
        // default, so page 2 of 1 can come out: nothing brings the two into line.
        QTest::newRow("numeric texts")
            << QByteArray(R"({"current_page":" 2 ","total":"15"})") << 2 << 1 << qint64(15);
        QTest::newRow("other types keep defaults")
            << QByteArray(R"({"current_page":"abc","last_page":true,"total":null})") << 1 << 1 << qint64(0);
        // 1e12 does not fit an int, whose largest value is 2147483647, so the page keeps 1 and is
        // not wrapped or cut to the limit. The total is a qint64 and takes 5000000000 as it is.
        QTest::newRow("page beyond int keeps default")
            << QByteArray(R"({"current_page":1e12,"total":5000000000})") << 1 << 1 << qint64(5000000000);
        // A meta that is present but no object still ends the search, so the current_page of 5
        // beside it is not read.
        QTest::newRow("meta not an object")
            << QByteArray(R"({"meta":"x","current_page":5})") << 1 << 1 << qint64(0);
        // An array body has no place for paging fields; those inside its elements belong to the
        // rows.
        QTest::newRow("array body") << QByteArray(R"([{"current_page":5}])") << 1 << 1 << qint64(0);
    }

    void extractPagination() {
        QFETCH(QByteArray, body);
        QFETCH(int, currentPage);
        QFETCH(int, lastPage);
        QFETCH(qint64, total);
        const Pagination p = ErpApiClient::extractPagination(parsed(body.constData()));
        QCOMPARE(p.currentPage, currentPage);
        QCOMPARE(p.lastPage, lastPage);
        QCOMPARE(p.total, total);
    }

    void readListPage() {
        // Rows and paging of one answer, the rows decoded once.
        const Json answer = parsed(
            R"({"data":{"items":[{"id":"4"},7,{"id":5.5}]},"meta":{"current_page":2,"last_page":3,"total":21}})");
        // The leading :: is needed because the test slot of the same name hides the free function.
        // The 7 gives no row, the text "4" decodes to 4 and 5.5 is cut to 5.
        const ListPage<qint64> page =
            ::readListPage(answer, [](const Json& row) { return jsonId(jsonAt(row, "id")); });
        QCOMPARE(page.rows, (std::vector<qint64>{4, 5}));
        QCOMPARE(page.currentPage, 2);
        QCOMPARE(page.lastPage, 3);
        QCOMPARE(page.total, qint64(21));
        // Page 2 of 3 has a successor. The bare array below gets the defaults, page 1 of 1, and so
        // has none.
        QVERIFY(page.hasNextPage());

        // Without a decoder the rows stay Json.
        const ListPage<Json> bare = ::readListPage(parsed(R"([{"id":1}])"));
        QCOMPARE(bare.rows.size(), size_t(1));
        QVERIFY(!bare.hasNextPage());
    }

    // The rows fix the order of sources: message, then error, then the first value in errors, each
    // used if it gives text that is not blank. After that the status decides, with a sentence of
    // its own for 403 and "HTTP n" for the other codes listed.
    void extractMessage_data() {
        QTest::addColumn<QByteArray>("body"); // empty: no JSON
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");

        QTest::newRow("message") << QByteArray(R"({"message":"库存不足","error":"x"})") << 400
                                 << u"库存不足"_s;
        QTest::newRow("error when message missing")
            << QByteArray(R"({"error":"invalid_grant"})") << 400 << u"invalid_grant"_s;
        // The number 12 is not turned into text when it stands under message, so the search goes
        // on and finds "b".
        QTest::newRow("non-text message skips to errors")
            << QByteArray(R"({"message":12,"errors":{"a":["b"]}})") << 400 << u"b"_s;
        // The search stops at the first key of errors. The empty list under a yields nothing, and
        // "later" under b is not tried.
        QTest::newRow("first error value only")
            << QByteArray(R"({"errors":{"a":[],"b":["later"]}})") << 400 << u"HTTP 400"_s;
        QTest::newRow("first error a number") << QByteArray(R"({"errors":{"a":5}})") << 400 << u"HTTP 400"_s;
        // Inside a list a number does become text, so 0 gives "0". The bare 5 in the row above,
        // standing directly under its field, is not taken.
        QTest::newRow("first error element taken as text")
            << QByteArray(R"({"errors":{"qty":[0]}})") << 422 << u"0"_s;
        // A blank first message used to become the message, and the clerk saw an empty toast.
        QTest::newRow("blank first error is no message")
            << QByteArray(R"({"message":" ","errors":{"qty":[" \n"],"b":["later"]}})") << 422
            << u"HTTP 422"_s;
        QTest::newRow("blank first error text is no message")
            << QByteArray(R"({"errors":{"qty":"\t"}})") << 422 << u"HTTP 422"_s;
        // A null element reads as empty text, which counts as blank.
        QTest::newRow("null first error is no message")
            << QByteArray(R"({"errors":{"qty":[null]}})") << 422 << u"HTTP 422"_s;
        QTest::newRow("empty errors object")
            << QByteArray(R"({"errors":{}})") << 403 << u"您没有执行此操作的权限"_s;
        QTest::newRow("no json") << QByteArray() << 502 << u"HTTP 502"_s;
    }

    void extractMessage() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        const std::optional<Json> json =
            body.isEmpty() ? std::nullopt : std::optional<Json>(parsed(body.constData()));
        // A null pointer tells extractMessage that the answer was no JSON at all. The pointer
        // leads into the local optional, which outlives the call.
        QCOMPARE(ErpApiClient::extractMessage(json ? &*json : nullptr, status), message);
    }

    void fieldErrorsKeepServiceOrder() {
        const auto errors = ErpApiClient::extractFieldErrors(
            parsed(R"({"errors":{"zeta":["z1",2,null],"alpha":"a1","skip":{}}})"));
        QVERIFY(errors);
        // Inside a list 2 becomes "2" and null becomes an empty text that keeps its place, so zeta
        // has three messages. The field skip holds an object, yields no message and is left out
        // altogether.
        const FieldErrors expected{{u"zeta"_s, {u"z1"_s, u"2"_s, u""_s}}, {u"alpha"_s, {u"a1"_s}}};
        QCOMPARE(*errors, expected);

        const ApiException error(ApiErrorKind::validation, u"x"_s, 422, errors);
        // Getting z1 here depends on the service's order: with the fields sorted by name, alpha
        // would come first and the answer would be a1.
        QCOMPARE(error.firstFieldMessage(), std::optional<QString>(u"z1"_s));
        QCOMPARE(error.fieldMessages(u"alpha"_s), QStringList{u"a1"_s});
        QVERIFY(error.fieldMessages(u"skip"_s).isEmpty());

        // When no field yields a message the result is no value at all, not an empty list, so
        // callers can test it directly. An errors value that is an array ends the same way.
        QVERIFY(!ErpApiClient::extractFieldErrors(parsed(R"({"errors":{"a":5,"b":null}})")));
        QVERIFY(!ErpApiClient::extractFieldErrors(parsed(R"({"errors":[["a"]]})")));
        QVERIFY(!ApiException().firstFieldMessage());
    }

    // The expected text is either "ok " and the dumped data, or the exception's toString(), which
    // shows kind, status and message in one comparison.
    void decodeWithoutNetwork_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("described");

        // A success status with an unreadable body counts as a network failure, and the text then
        // carries no status.
        QTest::newRow("2xx truncated json")
            << 200 << u"{\"a\":"_s << u"ApiException(network): 服务器返回的数据无法识别"_s;
        // These 100000 brackets are also never closed, yet the answer is the depth message and not
        // the one of the row above. The depth limit must therefore take effect before the missing
        // end is noticed.
        QTest::newRow("2xx deep nesting") << 200 << QString(u"["_s.repeated(100000))
                                          << u"ApiException(unknown): 服务器返回的数据层级过深，已拒收"_s;
        // For an error status the kind comes from the status. An unreadable body costs no more
        // than its message, which falls back to "HTTP 503".
        QTest::newRow("5xx deep nesting: the status tells")
            << 503 << QString(u"["_s.repeated(100000)) << u"ApiException(server/503): HTTP 503"_s;
        // The text is valid JSON, 16777216 letters and two quotes, so its size is the one reason
        // to refuse it.
        QTest::newRow("2xx over 16 MiB")
            << 200 << QString(u"\""_s + QString(16 * 1024 * 1024, u'x') + u"\""_s)
            << u"ApiException(unknown): 服务器返回的数据过大（超过 16 MB），已拒收"_s;
        // A blank body with a success status becomes an empty object, so an answer without content
        // is no parse failure.
        QTest::newRow("2xx blank") << 204 << u" \n"_s << u"ok {}"_s;
        QTest::newRow("3xx") << 304 << QString() << u"ApiException(unknown/304): HTTP 304"_s;
        QTest::newRow("422 array body") << 422 << u"[\"x\"]"_s << u"ApiException(validation/422): HTTP 422"_s;
        QTest::newRow("500 string json") << 500 << u"\"oops\""_s << u"ApiException(server/500): HTTP 500"_s;
    }

    void decodeWithoutNetwork() {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(QString, described);
        const ApiResult<Json> result = ErpApiClient::decodeAnswer(status, text);
        const QString actual = result.isSuccess() ? u"ok "_s + QString::fromStdString(result.data().dump())
                                                  : result.error()->toString();
        QCOMPARE(actual, described);
    }

    // The rows hold two texts for each exception. userMessage() passes the service's message on
    // for forbidden, validation and unknown, and puts a fixed sentence in its place for the other
    // kinds. toString() keeps the raw message and adds the status when there is one.
    void exceptionTexts_data() {
        QTest::addColumn<ApiErrorKind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<std::optional<int>>("status");
        QTest::addColumn<QString>("userMessage");
        QTest::addColumn<QString>("text");

        const QString svc = u"服务消息"_s;
        const std::optional<int> none;
        QTest::newRow("network") << ApiErrorKind::network << u"Connection refused"_s << none
                                 << u"网络连接失败，请检查网络后重试"_s
                                 << u"ApiException(network): Connection refused"_s;
        QTest::newRow("timeout") << ApiErrorKind::timeout << u"请求超时"_s << none
                                 << u"请求超时，请稍后重试"_s << u"ApiException(timeout): 请求超时"_s;
        QTest::newRow("unauthorized")
            << ApiErrorKind::unauthorized << svc << std::optional<int>(401) << u"登录已过期，请重新登录"_s
            << u"ApiException(unauthorized/401): 服务消息"_s;
        QTest::newRow("forbidden") << ApiErrorKind::forbidden << svc << std::optional<int>(403) << svc
                                   << u"ApiException(forbidden/403): 服务消息"_s;
        // With an empty message the kinds that pass it on need a sentence of their own. toString()
        // does not fill the gap and ends after the colon and blank.
        QTest::newRow("forbidden empty") << ApiErrorKind::forbidden << QString() << std::optional<int>(403)
                                         << u"没有操作权限"_s << u"ApiException(forbidden/403): "_s;
        QTest::newRow("notFound") << ApiErrorKind::notFound << svc << std::optional<int>(404)
                                  << u"数据不存在或已被删除"_s << u"ApiException(notFound/404): 服务消息"_s;
        QTest::newRow("validation") << ApiErrorKind::validation << svc << std::optional<int>(422) << svc
                                    << u"ApiException(validation/422): 服务消息"_s;
        QTest::newRow("validation empty") << ApiErrorKind::validation << QString() << std::optional<int>(419)
                                          << u"填写内容有误"_s << u"ApiException(validation/419): "_s;
        QTest::newRow("rateLimited") << ApiErrorKind::rateLimited << svc << std::optional<int>(429)
                                     << u"操作过于频繁，请稍后再试"_s
                                     << u"ApiException(rateLimited/429): 服务消息"_s;
        QTest::newRow("server") << ApiErrorKind::server << svc << std::optional<int>(502)
                                << u"服务暂时不可用，请稍后重试"_s << u"ApiException(server/502): 服务消息"_s;
        QTest::newRow("unknown") << ApiErrorKind::unknown << svc << std::optional<int>(409) << svc
                                 << u"ApiException(unknown/409): 服务消息"_s;
        QTest::newRow("unknown empty")
            << ApiErrorKind::unknown << QString() << none << u"操作失败"_s << u"ApiException(unknown): "_s;
    }

    void exceptionTexts() {
        QFETCH(ApiErrorKind, kind);
        QFETCH(QString, message);
        QFETCH(std::optional<int>, status);
        QFETCH(QString, userMessage);
        QFETCH(QString, text);
        const ApiException error(kind, message, status);
        QCOMPARE(error.userMessage(), userMessage);
        QCOMPARE(error.toString(), text);
    }

    // The second column tells whether the error means that no working connection came about or
    // lasted. TLS, redirect, protocol, cancel and content errors are not socket failures and must
    // give no message.
    void socketGuard_data() {
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<bool>("socket");
        QTest::newRow("refused") << QNetworkReply::ConnectionRefusedError << true;
        QTest::newRow("remote closed") << QNetworkReply::RemoteHostClosedError << true;
        QTest::newRow("host not found") << QNetworkReply::HostNotFoundError << true;
        QTest::newRow("temporary failure") << QNetworkReply::TemporaryNetworkFailureError << true;
        QTest::newRow("session failed") << QNetworkReply::NetworkSessionFailedError << true;
        QTest::newRow("unknown network") << QNetworkReply::UnknownNetworkError << true;
        QTest::newRow("proxy refused") << QNetworkReply::ProxyConnectionRefusedError << true;
        QTest::newRow("tls handshake") << QNetworkReply::SslHandshakeFailedError << false;
        QTest::newRow("too many redirects") << QNetworkReply::TooManyRedirectsError << false;
        QTest::newRow("insecure redirect") << QNetworkReply::InsecureRedirectError << false;
        QTest::newRow("unknown protocol") << QNetworkReply::ProtocolUnknownError << false;
        QTest::newRow("cancelled") << QNetworkReply::OperationCanceledError << false;
        QTest::newRow("content error") << QNetworkReply::ContentNotFoundError << false;
    }

    void socketGuard() {
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(bool, socket);
        const auto message = socketFailureMessage(error, u"Connection refused"_s);
        QCOMPARE(message.has_value(), socket);
        // For the other errors the optional is empty and must not be dereferenced.
        if (socket) {
            QCOMPARE(*message, u"Connection refused"_s);
            // An empty error text is replaced, so a socket failure still has something to say.
            QVERIFY(!socketFailureMessage(error, QString())->isEmpty());
        }
    }

    void resultOfFailureHasHarmlessData() {
        const auto failed = ApiResult<Json>::failure({ApiErrorKind::network, u"x"_s});
        QVERIFY(!failed.isSuccess());
        // Reading data() of a failure gives a null Json, so code that skips the success check
        // meets an empty value.
        QVERIFY(failed.data().is_null());
        // map() changes the type from Json to a list of rows; the failure must come through that
        // change with its kind intact.
        const auto mapped = failed.map([](const Json& j) { return ErpApiClient::extractList(j); });
        QCOMPARE(mapped.error()->kind, ApiErrorKind::network);
        const auto ok = ApiResult<Json>::success(parsed(R"({"data":[{"id":1}]})")).map([](const Json& j) {
            return ErpApiClient::extractList(j);
        });
        QVERIFY(ok.isSuccess());
        QCOMPARE(ok.data().size(), size_t(1));
    }
};

TALLYPORT_GUILESS_TEST(ApiPayloadTest)
#include "api_payload_test.moc"

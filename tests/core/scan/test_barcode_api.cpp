/*
 * Checks how a scanned code becomes an ErpScanResolution, which carries either an error text to
 * show or a hit that says whether a product matched. Most tests run ErpBarcodeApi against a
 * scripted local server, so that both the answer it reads and the request it sends can be checked.
 * The last one signs in to the development service and resolves codes taken from its own
 * catalogue.
 */
#include "await_task.h"
#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "scripted_http_server.h"
#include "test_registry.h"

#include "scan/barcode_api.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;

class TestBarcodeApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void blankCodeIsRefusedWithoutARequest();
    void readsTheServiceAnswer_data();
    void readsTheServiceAnswer();
    void serviceFailureGivesTheMessageToShow_data();
    void serviceFailureGivesTheMessageToShow();
    void resolvesProductBoxAndUnknownCodesOfTheDevelopmentService();
};

void TestBarcodeApi::blankCodeIsRefusedWithoutARequest() {
    testsupport::ScriptedHttpServer server;
    ErpApiClient api(server.url(u"/api"_s));
    const ErpScanResolution result = awaitTask(ErpBarcodeApi(api).resolve(u"   "_s));
    // Three blanks trim to nothing, and that is settled before any traffic: the error is set,
    // there is no hit and the server has counted no request.
    QCOMPARE(result.error, std::optional<QString>(u"条码为空"_s));
    QVERIFY(!result.hit);
    QCOMPARE(server.requestCount(), 0);
}

// The answer may stand inside data or at the top level. productId is compared for matched rows and
// is 0 as a filler in the others.
void TestBarcodeApi::readsTheServiceAnswer_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<qint64>("productId");
    QTest::addColumn<std::optional<qint64>>("boxInner");
    QTest::addColumn<std::optional<QString>>("kind");

    // The service may send box_inner as text; "12" has to arrive as the number 12.
    QTest::newRow("box code inside data")
        << QByteArray(R"({"data":{"matched":true,"product":{"id":5},"box_inner":"12","kind":"box"}})") << true
        << qint64(5) << std::optional<qint64>(12) << std::optional<QString>(u"box"_s);
    QTest::newRow("product at top level")
        << QByteArray(R"({"matched":true,"product":{"id":9,"name":"可乐"},"unit_rate":1,"variant_id":null})")
        << true << qint64(9) << std::optional<qint64>() << std::optional<QString>();
    // A match without a product is turned into no match, so code that sees matched set can rely on
    // a product being there.
    QTest::newRow("matched without product") << QByteArray(R"({"matched":true})") << false << qint64(0)
                                             << std::optional<qint64>() << std::optional<QString>();
    // The product sent along with a negative answer is dropped.
    QTest::newRow("not matched") << QByteArray(R"({"data":{"matched":false,"product":{"id":1}}})") << false
                                 << qint64(0) << std::optional<qint64>() << std::optional<QString>();
    // The text "true" is not the boolean true. Taking it for a match would add the wrong product
    // to a scan.
    QTest::newRow("matched as text is no match")
        << QByteArray(R"({"matched":"true","product":{"id":1}})") << false << qint64(0)
        << std::optional<qint64>() << std::optional<QString>();
}

void TestBarcodeApi::readsTheServiceAnswer() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, matched);
    QFETCH(qint64, productId);
    QFETCH(std::optional<qint64>, boxInner);
    QFETCH(std::optional<QString>, kind);
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/products/by-code", ScriptedAnswer::json(200, answer));
    ErpApiClient api(server.url(u"/api"_s));

    const ErpScanResolution result = awaitTask(ErpBarcodeApi(api).resolve(u"  6901234567892\t"_s));
    QVERIFY(!result.error);
    // No match is still a hit with matched false; a missing hit is kept for failures.
    QVERIFY(result.hit);
    QCOMPARE(result.hit->matched, matched);
    if (matched) {
        QCOMPARE(jsonIntOrNull(result.hit->product->at("id")), std::optional<qint64>(productId));
    } else {
        QVERIFY(!result.hit->product);
    }
    QCOMPARE(result.hit->boxInner, boxInner);
    QCOMPARE(result.hit->kind, kind);
    // The blanks in front and the tab behind are gone from the code in the request body, as
    // scanners may add such characters.
    QCOMPARE(server.requests().first().body, QByteArray(R"({"barcode":"6901234567892"})"));
}

void TestBarcodeApi::serviceFailureGivesTheMessageToShow_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("server failure") << 500 << QByteArray("{}") << u"服务暂时不可用，请稍后重试"_s;
    // A portal's page in place of the answer is no "not matched".
    QTest::newRow("not the service's answer")
        << 200 << QByteArray("<html>oops</html>") << u"网络连接失败，请检查网络后重试"_s;
}

void TestBarcodeApi::serviceFailureGivesTheMessageToShow() {
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/products/by-code", ScriptedAnswer::json(status, answer));
    ErpApiClient api(server.url(u"/api"_s));
    const ErpScanResolution result = awaitTask(ErpBarcodeApi(api).resolve(u"123"_s));
    QCOMPARE(result.error, std::optional<QString>(message));
    // Without a hit the caller cannot mistake the failure for a code that matches nothing.
    QVERIFY(!result.hit);
    QCOMPARE(server.requestCount(), 1); // a scan is not repeated
}

void TestBarcodeApi::resolvesProductBoxAndUnknownCodesOfTheDevelopmentService() {
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    ErpApiClient api(devserver.baseUrl());
    // Sign-in comes first, because the same api object makes the requests below.
    QVERIFY(testsupport::signInToDevServer(api));

    // A product and its carton from the catalogue, then the same through resolve.
    const auto products = awaitTask(api.get(u"/products"_s, {{u"per_page"_s, u"1"_s}}));
    const auto rows = ErpApiClient::extractList(products.data());
    QVERIFY(!rows.empty());
    // The code is read from the catalogue at run time, so the test does not depend on fixed sample
    // data.
    const QString barcode = jsonText(rows.front().value("barcode", Json()));
    QVERIFY(!barcode.isEmpty());

    ErpBarcodeApi barcodes(api);
    const ErpScanResolution product = awaitTask(barcodes.resolve(barcode));
    QVERIFY(product.hit && product.hit->matched);
    QCOMPARE(jsonIntOrNull(product.hit->product->at("id")), jsonIntOrNull(rows.front().at("id")));

    // A product may have no carton code; the carton part is then skipped.
    const QString boxCode = jsonText(rows.front().value("box_barcode", Json()));
    if (!boxCode.isEmpty()) {
        const ErpScanResolution box = awaitTask(barcodes.resolve(boxCode));
        QVERIFY(box.hit && box.hit->matched);
        // A carton must hold more than one piece. A missing count becomes 0 and fails here as
        // well.
        QVERIFY(box.hit->boxInner.value_or(0) > 1);
    }

    // A code unknown to the service is an ordinary answer: no error, and a hit that is not
    // matched.
    const ErpScanResolution unknown = awaitTask(barcodes.resolve(u"0000000000000"_s));
    QVERIFY(!unknown.error);
    QVERIFY(unknown.hit && !unknown.hit->matched);
}

TALLYPORT_GUILESS_TEST(TestBarcodeApi)
#include "test_barcode_api.moc"

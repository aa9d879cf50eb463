/*
 * Tests the state behind the replenishment entry screen without its widgets: scans and typed
 * quantities go in, and lines, messages, sounds, toasts and recorded requests are checked. The
 * scripted tests build a ScriptedService, then a ReplenishFixture on its address, and choose a
 * warehouse before scanning unless its absence is the point. A new product is resolved by its code
 * and then gets a suggestion that sets its quantity; submission checks the quantities, asks for
 * confirmation and sends. The last test follows the same path against the development service, up
 * to the history.
 */
#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "api/pda_api.h"
#include "api/warehouse.h"
#include "screens/replenish/replenish_screen_state.h"
#include "state/current_warehouse.h"
#include "util/json_num.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
constexpr char kByCodePath[] = "/api/products/by-code";
constexpr char kSuggestPath[] = "/api/pda/replenish/suggest";
// This is a prefix of kSuggestPath, so a route must be matched by its whole path, not by its
// beginning.
constexpr char kRequestsPath[] = "/api/pda/replenish";
constexpr char kCola[] = "6901000000011";
constexpr char kChips[] = "6901000000028";

// 可乐 by its barcode, 薯片 by a variant code, and a hit that names no product id.
ScriptedAnswer resolved(const testsupport::RecordedRequest& request) {
    const std::string code = Json::parse(request.body.toStdString()).value("barcode", "");
    if (code == kCola)
        return ScriptedAnswer::json(
            200, R"({"data":{"matched":true,"kind":"product","product":)"
                 R"({"id":1,"name":"可乐","spec":"500ml","unit":"瓶","cost_price":2.5}}})");
    if (code == kChips)
        return ScriptedAnswer::json(200, R"({"data":{"matched":true,"kind":"variant","variant_id":7,)"
                                         R"("product":{"id":2,"name":"薯片","unit":"袋"}}})");
    if (code == "NOID")
        return ScriptedAnswer::json(200, R"({"data":{"matched":true,"product":{"name":"无编号"}}})");
    return ScriptedAnswer::json(200, R"({"data":{"matched":false}})");
}

// A scripted service that resolves codes and suggests `suggestion` for every product.
struct ScriptedService {
    explicit ScriptedService(ScriptedAnswer suggestion = ScriptedAnswer::json(
                                 200, R"({"data":{"stock_qty":3,"safety_qty":10,"suggest_qty":7}})")) {
        // The handler outlives the constructor's parameter, so it holds its own copy of the
        // suggestion.
        server.setHandler([suggestion](const testsupport::RecordedRequest& request) {
            if (request.path == kByCodePath)
                return resolved(request);
            if (request.path == kSuggestPath)
                return suggestion;
            // Other routes fail with 404, so a test that gets as far as sending a request scripts
            // the POST itself.
            return ScriptedAnswer::json(404, R"({"message":"not scripted"})");
        });
    }
    // Reads the query of the i-th suggestion request, counted from 0 in order of arrival; that
    // request must already have been recorded. A target ending in
    // "suggest?product_id=1&warehouse_id=3" leaves "product_id=1&warehouse_id=3" for QUrlQuery.
    QUrlQuery suggestQuery(int i) const {
        const QByteArray target = server.requests("GET", kSuggestPath).at(i).target;
        return QUrlQuery(QString::fromUtf8(target.mid(target.indexOf('?') + 1)));
    }
    ScriptedHttpServer server;
};

// The entry screen's state over the root's real stores and a client of `baseUrl`.
struct ReplenishFixture : ScreenScopeFixture {
    explicit ReplenishFixture(const QString& baseUrl)
        : ScreenScopeFixture(baseUrl)
        , state(std::make_unique<ReplenishScreenState>(scope, host, PageFactory())) {}
    // The state works over the scope and host of the base fixture, so it is destroyed before them.
    ~ReplenishFixture() { state.reset(); }

    void chooseWarehouse(qint64 id) {
        QVERIFY(awaitTask(stores->currentWarehouse().choose(Warehouse{id, u"总仓"_s, {}})));
    }
    // Returns once the whole scan is done, suggestion included, so a test can check the results
    // right after it.
    void scan(const QString& code) { awaitTask(state->onScan(code)); }
    void submit() { awaitTask(state->submit(), 60000); }

    std::unique_ptr<ReplenishScreenState> state;
};

// A product of warehouse 1 of the development service with a barcode, short
// of its safety stock or not.
struct ServiceProduct {
    // Stays 0 when no product fits, which the caller checks before using the rest.
    qint64 id = 0;
    QString barcode;
    double stock = 0;
    double safety = 0;
};

ServiceProduct serviceProduct(ErpApiClient& api, bool shortOfSafety) {
    PdaApi pda(api);
    const ApiResult<PdaApi::Rows> rows = awaitTask(pda.stockSearch(shortOfSafety, QString(), 1));
    for (const Json& row : rows.data()) {
        const double stock = jsonDouble(jsonAt(row, "total_stock"));
        const double safety = jsonDouble(jsonAt(row, "safety_qty"));
        // The rule is applied again to the rows the search returned. Stock equal to the safety
        // quantity is not short: with 10 of 10, stock < safety is false, so the row fits only when
        // shortOfSafety is false.
        if (jsonText(jsonAt(row, "barcode")).isEmpty() || (stock < safety) != shortOfSafety)
            continue;
        return {jsonId(jsonAt(row, "id")), jsonText(jsonAt(row, "barcode")), stock, safety};
    }
    return {};
}
} // namespace

class TestReplenishState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aNewProductComesWithItsSuggestion_data();
    void aNewProductComesWithItsSuggestion();
    void aListedProductIsCountedAgainWithoutAsking();
    void codesThatNameNoProduct_data();
    void codesThatNameNoProduct();
    void withoutAWarehouseNothingIsResolved();
    void typedQuantitiesAreTakenWhenTheyRead_data();
    void typedQuantitiesAreTakenWhenTheyRead();
    void submissionRefusals_data();
    void submissionRefusals();
    void aFailedSubmissionKeepsTheLines_data();
    void aFailedSubmissionKeepsTheLines();
    void aScreenClosedWhileWaitingIsLeftAlone_data();
    void aScreenClosedWhileWaitingIsLeftAlone();
    void suggestionsAndRequestsAgainstTheService();
};

void TestReplenishState::aNewProductComesWithItsSuggestion_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QList<double>>("figures"); // stock, safety, suggestion, requested
    QTest::addColumn<QString>("message");
    QTest::newRow("short of safety stock")
        << QByteArray(R"({"data":{"stock_qty":3,"safety_qty":10,"suggest_qty":7}})")
        << QList<double>{3, 10, 7, 7} << u"可乐：现货 3，安全库存 10，建议补 7"_s;
    // Whole quantities are written without decimals and others with two: 4 stays 4, while 1.5
    // becomes 1.50.
    QTest::newRow("fractions") << QByteArray(R"({"data":{"stock_qty":1.5,"safety_qty":4,"suggest_qty":6.5}})")
                               << QList<double>{1.5, 4, 6.5, 6.5}
                               << u"可乐：现货 1.50，安全库存 4，建议补 6.50"_s;
    // With a suggestion of 0 the request starts at 1, and the message asks for a typed quantity
    // instead of listing the figures.
    QTest::newRow("nothing to suggest")
        << QByteArray(R"({"data":{"stock_qty":40,"safety_qty":10,"suggest_qty":0}})")
        << QList<double>{40, 10, 0, 1} << u"可乐：现货充足或未设安全库存，请手动填写申请量"_s;
    // Missing figures read as 0 and so end like a suggestion of 0.
    QTest::newRow("figures missing") << QByteArray(R"({"data":{}})") << QList<double>{0, 0, 0, 1}
                                     << u"可乐：现货充足或未设安全库存，请手动填写申请量"_s;
}

// The suggestion is asked for the scanned product in the current warehouse,
// shown, and used as the requested quantity.
void TestReplenishState::aNewProductComesWithItsSuggestion() {
    QFETCH(QByteArray, answer);
    QFETCH(QList<double>, figures);
    QFETCH(QString, message);
    ScriptedService service(ScriptedAnswer::json(200, answer));
    ReplenishFixture f(service.server.url(u"/api"_s));
    // Warehouse 3 differs from product id 1, so query values put in each other's place would be
    // noticed.
    f.chooseWarehouse(3);
    f.scan(QString::fromLatin1(kCola));

    QCOMPARE(f.state->lines().size(), 1);
    const ReplenishScreenState::Line& line = f.state->lines().first();
    QCOMPARE(line.productId, 1);
    QCOMPARE(line.name, u"可乐"_s);
    QCOMPARE(line.unit, u"瓶"_s);
    QCOMPARE(line.costPrice, 2.5);
    // The extra parentheses keep the commas in the braces from being read as separate macro
    // arguments.
    QCOMPARE((QList<double>{line.stockQty, line.safetyQty, line.suggestQty, line.requestQty}), figures);
    QCOMPARE(f.state->scanMessage(), message);
    QCOMPARE(f.feedback.played, QStringList{u"success"_s});
    const QUrlQuery query = service.suggestQuery(0);
    QCOMPARE(query.queryItemValue(u"product_id"_s), u"1"_s);
    QCOMPARE(query.queryItemValue(u"warehouse_id"_s), u"3"_s);
    QVERIFY(!query.hasQueryItem(u"variant_id"_s));
}

// A second scan adds 1 and keeps the suggestion it came with; a variant's
// code asks for the suggestion with the variant.
void TestReplenishState::aListedProductIsCountedAgainWithoutAsking() {
    ScriptedService service;
    ReplenishFixture f(service.server.url(u"/api"_s));
    f.chooseWarehouse(1);
    f.scan(QString::fromLatin1(kCola));
    f.scan(QString::fromLatin1(kChips));
    f.scan(QString::fromLatin1(kCola));
    f.scan(QString::fromLatin1(kCola));

    QCOMPARE(f.state->lines().size(), 2);
    // The suggestion of 7 plus two repeat scans gives 9, while suggestQty stays at 7.
    QCOMPARE(f.state->lines().at(0).requestQty, 9.0);
    QCOMPARE(f.state->lines().at(0).suggestQty, 7.0);
    QCOMPARE(f.state->lines().at(1).name, u"薯片"_s);
    QCOMPARE(f.state->scanMessage(), u"可乐 数量 +1"_s);
    // There were four scans, but only the two that added a line asked for a suggestion.
    QCOMPARE(service.server.requestCount("GET", kSuggestPath), 2);
    // Index 1 is the request for 薯片, whose lookup answered with variant_id 7.
    QCOMPARE(service.suggestQuery(1).queryItemValue(u"variant_id"_s), u"7"_s);
    QCOMPARE(f.feedback.played.size(), 4);
}

void TestReplenishState::codesThatNameNoProduct_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown code") << u"X-404"_s << u"未识别的条码：X-404"_s;
    QTest::newRow("product without id") << u"NOID"_s << u"条码解析异常"_s;
}

void TestReplenishState::codesThatNameNoProduct() {
    QFETCH(QString, code);
    QFETCH(QString, message);
    ScriptedService service;
    ReplenishFixture f(service.server.url(u"/api"_s));
    f.chooseWarehouse(1);
    f.scan(code);
    QVERIFY(f.state->lines().isEmpty());
    QCOMPARE(f.state->scanMessage(), message);
    QCOMPARE(f.feedback.played, QStringList{u"error"_s});
    // Both cases stop after the lookup: a product can be matched and still give no line, since the
    // suggestion is asked for by product id.
    QCOMPARE(service.server.requestCount("GET", kSuggestPath), 0);
}

void TestReplenishState::withoutAWarehouseNothingIsResolved() {
    ScriptedService service;
    ReplenishFixture f(service.server.url(u"/api"_s));
    f.scan(QString::fromLatin1(kCola));
    f.scan(QString::fromLatin1(kChips));
    QVERIFY(f.state->lines().isEmpty());
    QCOMPARE(f.state->scanMessage(), u"请先选择仓库"_s);
    QCOMPARE(f.feedback.played, (QStringList{u"error"_s, u"error"_s}));
    // The count takes in the lookup route too, so it also shows that the warehouse is checked
    // before the code is resolved.
    QCOMPARE(service.server.requestCount(), 0);
}

void TestReplenishState::typedQuantitiesAreTakenWhenTheyRead_data() {
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<double>("qty");
    QTest::newRow("a number") << QStringList{u"1"_s, u"12"_s} << 12.0;
    QTest::newRow("a fraction, spaces around") << QStringList{u" 2.5 "_s} << 2.5;
    // Text that is no number leaves the last number in force: "4" and then a cleared field keep 4,
    // not the suggested 7.
    QTest::newRow("cleared keeps the last") << QStringList{u"4"_s, QString()} << 4.0;
    QTest::newRow("letters keep the last") << QStringList{u"5"_s, u"5x"_s} << 5.0;
    // Zero and negative numbers are stored as typed; it is submit() that turns them away.
    QTest::newRow("zero is taken") << QStringList{u"0"_s} << 0.0;
    QTest::newRow("negative is taken") << QStringList{u"-3"_s} << -3.0;
}

void TestReplenishState::typedQuantitiesAreTakenWhenTheyRead() {
    QFETCH(QStringList, typed);
    QFETCH(double, qty);
    ScriptedService service;
    ReplenishFixture f(service.server.url(u"/api"_s));
    f.chooseWarehouse(1);
    f.scan(QString::fromLatin1(kCola));
    // Set up after the scan, so that only signals caused by typing are counted.
    QSignalSpy redraws(f.state.get(), &ReplenishScreenState::changed);
    for (const QString& text : typed)
        f.state->setRequestText(0, text);
    QCOMPARE(f.state->lines().first().requestQty, qty);
    QCOMPARE(redraws.size(), 0);
}

void TestReplenishState::submissionRefusals_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("typed"); // per line, in order
    QTest::addColumn<QString>("toast");
    QTest::newRow("no lines") << QStringList() << QStringList() << u"请先扫码添加需要补货的商品"_s;
    QTest::newRow("two lines at 0") << QStringList{QString::fromLatin1(kCola), QString::fromLatin1(kChips)}
                                    << QStringList{u"0"_s, u"0"_s}
                                    << u"有 2 项申请数量为 0，请修改后再提交"_s;
    // A quantity below 0 is counted with those at 0: of 3 and -1, only the second is refused.
    QTest::newRow("one below 0") << QStringList{QString::fromLatin1(kCola), QString::fromLatin1(kChips)}
                                 << QStringList{u"3"_s, u"-1"_s} << u"有 1 项申请数量为 0，请修改后再提交"_s;
}

// Nothing is asked or sent while the request cannot be right.
void TestReplenishState::submissionRefusals() {
    QFETCH(QStringList, codes);
    QFETCH(QStringList, typed);
    QFETCH(QString, toast);
    ScriptedService service;
    ReplenishFixture f(service.server.url(u"/api"_s));
    f.chooseWarehouse(1);
    for (const QString& code : codes)
        f.scan(code);
    // Each text goes to the line at the same index, so the codes must be distinct; scanning one
    // twice would raise a quantity instead of adding a line.
    for (int i = 0; i < typed.size(); ++i)
        f.state->setRequestText(i, typed.at(i));
    f.submit();
    QCOMPARE(f.host.lastToast(), toast);
    // The quantities are checked before the confirmation, so a request that would be refused is
    // not put to the user first.
    QVERIFY(f.host.confirms.isEmpty());
    QCOMPARE(f.state->lines().size(), codes.size());
    QCOMPARE(service.server.requestCount("POST", kRequestsPath), 0);
    QVERIFY(!f.state->busy());
}

void TestReplenishState::aFailedSubmissionKeepsTheLines_data() {
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("toast");
    QTest::newRow("refused") << false << u"商品已停用"_s;
    QTest::newRow("no network") << true << QString();
}

void TestReplenishState::aFailedSubmissionKeepsTheLines() {
    QFETCH(bool, offline);
    QFETCH(QString, toast);
    ScriptedService service;
    service.server.script("POST", kRequestsPath,
                          ScriptedAnswer::json(422,
                                               R"({"message":"商品已停用","errors":{"items.0.product_id":)"
                                               R"(["商品已停用"]}})"));
    ReplenishFixture f(service.server.url(u"/api"_s));
    f.chooseWarehouse(1);
    f.scan(QString::fromLatin1(kCola));
    f.state->setRequestText(0, u"9"_s);
    // The address changes only after the scan, which needs the service to list the product; just
    // the submission meets no network.
    if (offline)
        f.api.setBaseUrl(u"http://127.0.0.1:9/api"_s);
    f.host.confirmAnswers = {true};
    f.submit();

    QCOMPARE(f.host.toasts.size(), 1);
    QCOMPARE(f.host.toasts.last().first, ToastKind::error);
    if (!toast.isEmpty())
        QCOMPARE(f.host.lastToast(), toast);
    QVERIFY(!f.host.lastToast().isEmpty());
    QCOMPARE(f.state->lines().size(), 1);
    // The typed 9 survives, not the suggested 7, so the user can send again without entering it
    // once more.
    QCOMPARE(f.state->lines().first().requestQty, 9.0);
    QVERIFY(!f.state->scanMessage().isEmpty());
    QVERIFY(!f.state->busy());
}

void TestReplenishState::aScreenClosedWhileWaitingIsLeftAlone_data() {
    QTest::addColumn<bool>("sending");
    QTest::newRow("closed while a code is resolved") << false;
    QTest::newRow("closed while the request is sent") << true;
}

// The answer arrives after the page has gone: nothing is changed or said.
void TestReplenishState::aScreenClosedWhileWaitingIsLeftAlone() {
    QFETCH(bool, sending);
    ScriptedService service;
    service.server.script("POST", kRequestsPath, ScriptedAnswer::json(201, R"({"data":{"id":9}})"));
    ReplenishFixture f(service.server.url(u"/api"_s));
    f.chooseWarehouse(1);
    f.scan(QString::fromLatin1(kCola));
    const QString message = f.state->scanMessage();
    f.host.confirmAnswers = {true};
    QSignalSpy redraws(f.state.get(), &ReplenishScreenState::changed);
    // Started here, it runs until its first request is on its way.
    QCoro::Task<void> waiting = sending ? f.state->submit() : f.state->onScan(QString::fromLatin1(kChips));
    // This must come before awaitTask, which lets the pending answer arrive; set later, the answer
    // would be handled as on an open screen.
    f.host.shown = false;
    awaitTask(std::move(waiting));

    // Closing the page does not take the request back: the server saw one submission, or two
    // lookups, for 可乐 before and 薯片 now.
    QCOMPARE(service.server.requestCount("POST", sending ? kRequestsPath : kByCodePath), sending ? 1 : 2);
    // Even an accepted submission leaves the list alone here, whereas on an open screen it clears
    // it.
    QCOMPARE(f.state->lines().size(), 1);
    QCOMPARE(f.state->scanMessage(), message);
    QVERIFY(f.host.toasts.isEmpty());
    // Only the 可乐 scan asked for a suggestion; the lookup of 薯片 does not go on to ask for one once
    // the page has gone.
    QCOMPARE(service.server.requestCount("GET", kSuggestPath), 1);
    // Only the busy flag of the submission came and went.
    QCOMPARE(redraws.size(), sending ? 2 : 0);
}

// Against the development service: the figures are the warehouse's own, the
// request is sent with the quantities entered, and the history lists it.
void TestReplenishState::suggestionsAndRequestsAgainstTheService() {
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    ReplenishFixture f(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(f.api));
    // The service must have a product of each kind; if one is lacking, its id is 0 and the check
    // below ends the test.
    const ServiceProduct low = serviceProduct(f.api, true);
    const ServiceProduct enough = serviceProduct(f.api, false);
    QVERIFY(low.id > 0 && enough.id > 0);
    f.chooseWarehouse(1);
    f.scan(low.barcode);
    f.scan(enough.barcode);

    QCOMPARE(f.state->lines().size(), 2);
    // A copy, not a reference: submitting clears the lines, and the suggested quantity is needed
    // again for the total at the end.
    const ReplenishScreenState::Line first = f.state->lines().at(0);
    QCOMPARE(first.productId, low.id);
    QCOMPARE(first.stockQty, low.stock);
    QCOMPARE(first.safetyQty, low.safety);
    QVERIFY(first.suggestQty > 0);
    QCOMPARE(first.requestQty, first.suggestQty);
    QCOMPARE(f.state->lines().at(1).suggestQty, 0.0);
    QCOMPARE(f.state->lines().at(1).requestQty, 1.0);
    QCOMPARE(f.state->scanMessage(),
             f.state->lines().at(1).name + u"：现货充足或未设安全库存，请手动填写申请量"_s);

    f.state->setRequestText(1, u"4"_s);
    f.host.confirmAnswers = {true};
    f.submit();
    QCOMPARE(f.host.confirms.size(), 1);
    QCOMPARE(f.host.confirms.first().title, u"提交补货申请？"_s);
    QCOMPARE(f.host.confirms.first().message,
             u"共 2 项。提交后由老板/采购在后台审核，审核通过自动生成采购单。"_s);
    QCOMPARE(f.host.confirms.first().confirmLabel, u"提交"_s);
    QCOMPARE(f.host.lastToast(), u"补货申请已提交，等待审核"_s);
    QCOMPARE(f.host.toasts.last().first, ToastKind::success);
    // An accepted request leaves nothing behind, so a further submit() would be refused for having
    // no lines.
    QVERIFY(f.state->lines().isEmpty());
    QVERIFY(f.state->scanMessage().isEmpty());
    QVERIFY(!f.state->busy());

    PdaApi pda(f.api);
    const ApiResult<PdaApi::Rows> listed = awaitTask(pda.replenishList(1));
    QVERIFY(!listed.data().empty());
    // Relies on the history listing the newest request first.
    const Json newest = listed.data().front();
    QCOMPARE(jsonText(jsonAt(newest, "status")), u"submitted"_s);
    QCOMPARE(jsonDouble(jsonAt(newest, "items_count")), 2.0);
    // The total is the first line's suggested quantity plus the typed 4: a suggestion of 7 would
    // give 11.
    QCOMPARE(jsonDouble(jsonAt(newest, "total_qty")), first.suggestQty + 4);
}

TALLYPORT_TEST(TestReplenishState)
#include "test_replenish_state.moc"

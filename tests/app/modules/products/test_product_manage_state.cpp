/*
 * Drives the product list's state against a scripted server and a recording host, without its
 * widgets, to check when the product form may open and what follows a save or a cancel. The
 * fixture loads the session, then scripts the category, create and update answers, so a test
 * supplies just the store list and the form's answer. Outcomes are read from the host's toasts and
 * forms, the server's recorded requests and the productSaved signal.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "modules/products/product_form_state.h"
#include "modules/products/product_manage_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
// The product list's state in a session whose bootstrap lists `storeList`.
struct ProductManageFixture : ScreenScopeFixture {
    // An empty storeList skips the bootstrap, which leaves the session without a store. Otherwise
    // the list is spliced into the answer as raw JSON and loaded before the test body goes on.
    ProductManageFixture(ScriptedHttpServer& server, const QByteArray& storeList)
        : ScreenScopeFixture(server.url(u"/api"_s)) {
        if (!storeList.isEmpty()) {
            server.script("GET", "/api/desktop/bootstrap",
                          ScriptedAnswer::json(200, R"({"data":{"stores":)" + storeList + "}}"));
            awaitTask(session.loadBootstrap());
        }
        server.script("GET", "/api/categories", ScriptedAnswer::json(200, R"({"data":[]})"));
        server.script("POST", "/api/products", ScriptedAnswer::json(201, R"({"data":{"id":30}})"));
        server.script("PUT", "/api/products/12", ScriptedAnswer::json(200, R"({"data":{"id":12}})"));
    }

    // Member initialisers run before the constructor body, so the state is built before the
    // bootstrap has loaded. openForm() must therefore look at the session's store when it is
    // called.
    ProductManageState state{scope, host};
};

// The list must already hold fieldCount entries, because operator[] does not grow it. Fields not
// set here stay as passed in.
QStringList filledIn(QStringList values) {
    values[ProductFormState::name] = u"可乐"_s;
    values[ProductFormState::retail] = u"3"_s;
    values[ProductFormState::enabled] = u"1"_s;
    return values;
}
} // namespace

class TestProductManageState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test fills the table from the _data slot and runs the slot of the same name once per row,
    // so the two names must stay paired.
    void withoutAStoreNoFormOpens_data();
    void withoutAStoreNoFormOpens();
    void aSavedFormSaysSoAndRefreshes_data();
    void aSavedFormSaysSoAndRefreshes();
    void aCancelledFormChangesNothing();
};

void TestProductManageState::withoutAStoreNoFormOpens_data() {
    QTest::addColumn<QByteArray>("stores");
    QTest::newRow("no store at all") << QByteArray();
    // A store with id 0 is refused like having no store.
    QTest::newRow("all stores of the head office") << QByteArray(R"([{"id":0,"name":"总部"}])");
}

void TestProductManageState::withoutAStoreNoFormOpens() {
    QFETCH(QByteArray, stores);
    ScriptedHttpServer server;
    ProductManageFixture f(server, stores);

    awaitTask(f.state.openForm());
    QCOMPARE(f.host.toasts.size(), 1);
    QVERIFY(f.host.toasts.constFirst().first == ToastKind::warning);
    QCOMPARE(f.host.lastToast(), u"请先切换到具体门店再维护商品"_s);
    QVERIFY(f.host.forms.isEmpty());
    QCOMPARE(server.requestCount("GET", "/api/categories"), 0);
}

void TestProductManageState::aSavedFormSaysSoAndRefreshes_data() {
    QTest::addColumn<QByteArray>("product");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("toast");
    QTest::newRow("new") << QByteArray() << QByteArray("POST") << QByteArray("/api/products")
                         << u"商品已创建"_s;
    QTest::newRow("edit") << QByteArray(R"({"id":12,"name":"可乐","retail_price":3})") << QByteArray("PUT")
                          << QByteArray("/api/products/12") << u"商品已更新"_s;
}

void TestProductManageState::aSavedFormSaysSoAndRefreshes() {
    QFETCH(QByteArray, product);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QString, toast);
    ScriptedHttpServer server;
    ProductManageFixture f(server, R"([{"id":3,"name":"人民路店"},{"id":5,"name":"解放路店"}])");
    QSignalSpy saved(&f.state, &ProductManageState::productSaved);
    // Queued before openForm(), since awaitTask runs form, save and toast in one go.
    f.host.formAnswers = {filledIn(QStringList(ProductFormState::fieldCount))};

    // Without a product the row stays unset, which leads to a POST; with id 12 the save is a PUT
    // to that id.
    std::optional<ProductRow> row;
    if (!product.isEmpty())
        row = ProductRow::fromJson(Json::parse(product.toStdString()));
    awaitTask(f.state.openForm(row));
    QCOMPARE(f.host.forms.size(), 1);
    QCOMPARE(f.host.lastToast(), toast);
    QVERIFY(f.host.toasts.constLast().first == ToastKind::success);
    QCOMPARE(saved.size(), 1);
    // The check below reads raw bytes, so store_id must be the first key; 3 is the first of the
    // two stores.
    const QList<testsupport::RecordedRequest> sent = server.requests(method, path);
    QCOMPARE(sent.size(), 1);
    // The product goes to the store the session works in.
    QVERIFY2(sent.constFirst().body.startsWith(R"({"store_id":3,)"), sent.constFirst().body.constData());
}

void TestProductManageState::aCancelledFormChangesNothing() {
    ScriptedHttpServer server;
    ProductManageFixture f(server, R"([{"id":3,"name":"人民路店"}])");
    QSignalSpy saved(&f.state, &ProductManageState::productSaved);
    f.host.formAnswers = {std::nullopt};

    awaitTask(f.state.openForm());
    QCOMPARE(f.host.forms.size(), 1);
    QVERIFY(f.host.toasts.isEmpty());
    QCOMPARE(saved.size(), 0);
    QCOMPARE(server.requestCount("POST", "/api/products"), 0);
}

TALLYPORT_TEST(TestProductManageState)
#include "test_product_manage_state.moc"

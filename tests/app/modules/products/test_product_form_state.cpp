/*
 * Checks the rules, request bodies and error messages of ProductFormState without any widgets. A
 * scripted host plays the clerk: askForm() takes the form's request, enters the next list from
 * formAnswers and saves, while other tests call setValues() and save() themselves. Field values
 * travel as a list of strings indexed by Field, so a value's place in the list decides what it
 * means. The results are read from the state, the host's records and the requests the server
 * received.
 */
#include "await_task.h"
#include "scripted_http_server.h"
#include "scripted_screen_host.h"
#include "test_registry.h"

#include "api/api_client.h"
#include "modules/products/product_form_state.h"

#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
constexpr qint64 kStore = 3;
// The order matters: the form stores a category as its index in this list, so "0" means id 4 and
// "1" means id 9.
constexpr auto kCategories = R"({"data":[{"id":4,"name":"饮料"},{"id":9,"name":"零食"}]})";
// One price is a string and the other a number, and both must be read. There is no description and
// no category.
constexpr auto kEditedProduct = R"({"id":12,"name":"可乐","barcode":"6901234567892","product_code":"SKU-12",
    "spec":"330ml","unit":"罐","cost_price":"2.1","retail_price":3.5,"status":true})";

// The values of a form, one per field, with only the given ones changed.
QStringList valuesOf(const QList<QPair<ProductFormState::Field, QString>>& changes,
                     QStringList values = QStringList(ProductFormState::fieldCount)) {
    // Set before the changes, so that a change can still switch it off. It also overrides the list
    // passed in: a base with enabled at "0" comes out as "1" unless the changes say otherwise.
    values[ProductFormState::enabled] = u"1"_s;
    for (const auto& [field, value] : changes)
        values[field] = value;
    return values;
}

struct ProductFormFixture {
    explicit ProductFormFixture(const QByteArray& product = {})
        : api(server.url(u"/api"_s)) {
        // Keeps the test of the failing category request short if the client retries it.
        api.setRetryBaseDelay(std::chrono::milliseconds(1));
        // Answers for the normal case; a test that needs another one scripts the same path again
        // after building the fixture.
        server.script("GET", "/api/categories", ScriptedAnswer::json(200, kCategories));
        server.script("POST", "/api/products", ScriptedAnswer::json(201, R"({"data":{"id":30}})"));
        server.script("PUT", "/api/products/12", ScriptedAnswer::json(200, R"({"data":{"id":12}})"));
        std::optional<ProductRow> row;
        // An empty product leaves the row unset, which makes a form for a new product; otherwise
        // its id 12 leads to the PUT path above.
        if (!product.isEmpty())
            row = ProductRow::fromJson(Json::parse(product.toStdString()));
        state = std::make_unique<ProductFormState>(api, host, kStore, row);
    }

    ScriptedHttpServer server;
    ErpApiClient api;
    testsupport::ScriptedScreenHost host;
    std::unique_ptr<ProductFormState> state;
};
} // namespace

class TestProductFormState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rulesStopTheSave_data();
    void rulesStopTheSave();
    void sendsTheBody_data();
    void sendsTheBody();
    void aRefusalSaysTheFirstFieldMessage();
    void aSecondSaveWhileSavingSendsNothing();
    void withoutCategoriesTheFormStillSaves();
};

// An empty error column means that the field must show no message; a row with both empty is one
// that saves.
void TestProductFormState::rulesStopTheSave_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("retail");
    QTest::addColumn<QString>("nameError");
    QTest::addColumn<QString>("retailError");

    QTest::newRow("empty name") << u"  "_s << u"3"_s << u"请输入商品名称"_s << QString();
    QTest::newRow("no retail price") << u"可乐"_s << QString() << QString() << u"请输入零售价"_s;
    // Text that is no number gets the same message as a missing price, while a negative number has
    // a message of its own.
    QTest::newRow("retail 1.2.3") << u"可乐"_s << u"1.2.3"_s << QString() << u"请输入零售价"_s;
    QTest::newRow("negative retail") << u"可乐"_s << u"-0.5"_s << QString() << u"不能为负"_s;
    QTest::newRow("both") << QString() << u"x"_s << u"请输入商品名称"_s << u"请输入零售价"_s;
    // Zero is a valid price, so only values below it are refused. The spaces around it do no harm.
    QTest::newRow("free product") << u"赠品"_s << u" 0 "_s << QString() << QString();
}

void TestProductFormState::rulesStopTheSave() {
    QFETCH(QString, name);
    QFETCH(QString, retail);
    QFETCH(QString, nameError);
    QFETCH(QString, retailError);
    ProductFormFixture f;
    f.state->setValues(valuesOf({{ProductFormState::name, name}, {ProductFormState::retail, retail}}));

    const bool saved = awaitTask(f.state->save());
    // Both fields are checked in every row, so a rule that stopped at the first error would fail
    // the row "both".
    QCOMPARE(f.state->fieldErrors().at(ProductFormState::name), nameError);
    QCOMPARE(f.state->fieldErrors().at(ProductFormState::retail), retailError);
    const bool valid = nameError.isEmpty() && retailError.isEmpty();
    QCOMPARE(saved, valid);
    // A refused form must not reach the service at all; a valid one is sent once.
    QCOMPARE(f.server.requestCount("POST", "/api/products"), valid ? 1 : 0);
}

// Through the host's form, as the clerk fills it in: what it starts with,
// then exactly what reaches the service, keys in order.
void TestProductFormState::sendsTheBody_data() {
    QTest::addColumn<QByteArray>("product");
    QTest::addColumn<QStringList>("startsWith");
    QTest::addColumn<QStringList>("entered");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");

    using F = ProductFormState::Field;
    // A new form starts with the unit 件 and switched on; its other fields are empty.
    const QStringList newForm = valuesOf({{F::unit, u"件"_s}});
    // A unit of spaces falls back to 件. Name and barcode lose their outer spaces, the price "3" is
    // sent as the number 3.0, and with no category chosen the category_id key is left out, while
    // the empty texts are still sent.
    QTest::newRow("new, with the unit cleared")
        << QByteArray() << newForm
        << valuesOf({{F::name, u" 雪碧 "_s},
                     {F::barcode, u"6901234567893 "_s},
                     {F::cost, u"2.5"_s},
                     {F::retail, u"3"_s},
                     {F::unit, u"  "_s}})
        << QByteArray("POST") << QByteArray("/api/products")
        << QByteArray(R"({"store_id":3,"name":"雪碧","barcode":"6901234567893","product_code":"","spec":"",)"
                      R"("unit":"件","cost_price":2.5,"retail_price":3.0,"desc_cn":"","status":true})");

    // Prices are shown with two decimals, so 2.1 becomes "2.10" and 3.5 becomes "3.50"; they go
    // back as the numbers 2.1 and 3.5.
    const QStringList edited = valuesOf({{F::name, u"可乐"_s},
                                         {F::barcode, u"6901234567892"_s},
                                         {F::code, u"SKU-12"_s},
                                         {F::spec, u"330ml"_s},
                                         {F::unit, u"罐"_s},
                                         {F::cost, u"2.10"_s},
                                         {F::retail, u"3.50"_s}});
    QTest::newRow("edit, untouched: no note, no category")
        << QByteArray(kEditedProduct) << edited << edited << QByteArray("PUT")
        << QByteArray("/api/products/12")
        << QByteArray(R"({"store_id":3,"name":"可乐","barcode":"6901234567892","product_code":"SKU-12",)"
                      R"("spec":"330ml","unit":"罐","cost_price":2.1,"retail_price":3.5,"desc_cn":"",)"
                      R"("status":true})");
    // Category "1" is the second choice and is sent as its id, 9. The switch "0" becomes false,
    // and the note loses its spaces. All else is carried over from the untouched form.
    QTest::newRow("edit, switched off with a note and the second category")
        << QByteArray(kEditedProduct) << edited
        << valuesOf({{F::desc, u" 换新包装 "_s}, {F::category, u"1"_s}, {F::enabled, u"0"_s}}, edited)
        << QByteArray("PUT") << QByteArray("/api/products/12")
        << QByteArray(
               R"({"store_id":3,"name":"可乐","barcode":"6901234567892","product_code":"SKU-12",)"
               R"("spec":"330ml","unit":"罐","cost_price":2.1,"retail_price":3.5,"desc_cn":"换新包装",)"
               R"("status":false,"category_id":9})");
}

void TestProductFormState::sendsTheBody() {
    QFETCH(QByteArray, product);
    QFETCH(QStringList, startsWith);
    QFETCH(QStringList, entered);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    ProductFormFixture f(product);
    // One list of values for the one form that is asked below.
    f.host.formAnswers = {entered};

    // True means that the entered values were accepted and saved, so the request has been answered
    // by now.
    QVERIFY(awaitTask(f.host.askForm(f.state->request())));
    const FormRequest& form = f.host.forms.constFirst();
    QCOMPARE(form.title, product.isEmpty() ? u"新增商品"_s : u"编辑商品"_s);
    QStringList initial;
    for (const FormField& field : form.fields)
        initial.append(field.initialText);
    // Compares what the form offered before the clerk's values went in, field by field in the
    // order of Field.
    QCOMPARE(initial, startsWith);
    // One list for the single field with choices, holding the names in the order the service gave
    // them.
    QCOMPARE(f.host.formChoices, (QList<QStringList>{{u"饮料"_s, u"零食"_s}}));
    const QList<testsupport::RecordedRequest> sent = f.server.requests(method, path);
    QCOMPARE(sent.size(), 1);
    // Compared byte by byte, so key order and number format count: 3 in place of 3.0 would fail.
    QCOMPARE(sent.constFirst().body, body);
}

void TestProductFormState::aRefusalSaysTheFirstFieldMessage() {
    ProductFormFixture f;
    // The barcode has two messages and the name one, beside a general message. The form shows the
    // barcode's first message, and each field gets the first of its own.
    f.server.script("POST", "/api/products",
                    ScriptedAnswer::json(422, R"({"message":"The given data was invalid.",
        "errors":{"barcode":["条码已被其他商品使用","条码格式不对"],"name":["名称太长"]}})"));
    const QStringList entered =
        valuesOf({{ProductFormState::name, u"可乐"_s}, {ProductFormState::retail, u"3"_s}});
    f.host.formAnswers = {entered};

    QVERIFY(!awaitTask(f.host.askForm(f.state->request())));
    QCOMPARE(f.state->formError().value_or(QString()), u"条码已被其他商品使用"_s);
    // The host reads its error through the request's feedback(), which must agree with the state's
    // formError().
    QCOMPARE(f.host.forms.constFirst().feedback().error, u"条码已被其他商品使用"_s);
    // Each refused field also says why under itself.
    QCOMPARE(f.state->fieldErrors().at(ProductFormState::barcode), u"条码已被其他商品使用"_s);
    QCOMPARE(f.state->fieldErrors().at(ProductFormState::name), u"名称太长"_s);
    // The refusal keeps what was entered and ends the saving state, so the save further down can
    // send the same values without setting them again.
    QCOMPARE(f.state->text(ProductFormState::name), u"可乐"_s);
    QVERIFY(!f.state->saving());

    // Without field messages the service's own message is shown.
    f.server.script("POST", "/api/products", ScriptedAnswer::json(403, R"({"message":"无权维护商品"})"));
    QVERIFY(!awaitTask(f.state->save()));
    QCOMPARE(f.state->formError().value_or(QString()), u"无权维护商品"_s);
}

void TestProductFormState::aSecondSaveWhileSavingSendsNothing() {
    ProductFormFixture f;
    // The delay keeps the first save unanswered while the second is tried.
    f.server.script("POST", "/api/products",
                    ScriptedAnswer::json(201, R"({"data":{"id":30}})").after(std::chrono::milliseconds(200)));
    f.state->setValues(valuesOf({{ProductFormState::name, u"可乐"_s}, {ProductFormState::retail, u"3"_s}}));

    QCoro::Task<bool> first = f.state->save();
    // save() runs as far as its first wait before it returns, so saving() is already true here.
    QVERIFY(f.state->saving());
    // The second call returns false and leaves the first alone, which still ends with true.
    QVERIFY(!awaitTask(f.state->save()));
    // The task is moved because it cannot be copied.
    QVERIFY(awaitTask(std::move(first)));
    QCOMPARE(f.server.requestCount("POST", "/api/products"), 1);
}

void TestProductFormState::withoutCategoriesTheFormStillSaves() {
    ProductFormFixture f;
    // Takes the place of the fixture's category answer before the form is asked, so the form gets
    // no choices.
    f.server.script("GET", "/api/categories", ScriptedAnswer::json(500, R"({"message":"boom"})"));
    // The clerk's values still name category 0, which points at nothing in an empty list.
    f.host.formAnswers = {valuesOf({{ProductFormState::name, u"可乐"_s},
                                    {ProductFormState::retail, u"3"_s},
                                    {ProductFormState::category, u"0"_s}})};

    QVERIFY(awaitTask(f.host.askForm(f.state->request())));
    // The category field is still there, with an empty list of choices.
    QCOMPARE(f.host.formChoices, (QList<QStringList>{QStringList()}));
    // An index without a matching category gives no id, so the body has no category_id key and the
    // product is saved without one.
    QVERIFY(!f.state->categoryId());
    const QByteArray body = f.server.requests("POST", "/api/products").constFirst().body;
    QVERIFY2(!body.contains("category_id"), body.constData());
}

TALLYPORT_GUILESS_TEST(TestProductFormState)
#include "test_product_form_state.moc"

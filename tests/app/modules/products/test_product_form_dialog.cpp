/*
 * Clicks and types through a product form dialog and checks what the clerk meets: focus, messages
 * under fields, controls locked during a save and barcodes from the scanner. The fixture opens the
 * dialog and leaves answer() waiting on it while the test works on the open form. When the form
 * closes, answer() stores the result and sets done, which is what a test polls to learn that a
 * save went through.
 */
#include "scripted_http_server.h"
#include "scripted_screen_host.h"
#include "test_registry.h"

#include "api/api_client.h"
#include "modules/products/product_form_state.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/button.h"
#include "toolkit/form_dialog.h"
#include "toolkit/icon_button.h"
#include "toolkit/text_prompt_dialog.h"
#include "toolkit/toggle_switch.h"
#include "util/fire_and_forget.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
using F = ProductFormState::Field;

// The product form for a new product of store 3, open over a handheld-sized window.
struct ProductDialogFixture {
    ProductDialogFixture()
        : api(server.url(u"/api"_s)) {
        // Scripted before the dialog exists, since the form loads its categories on its own once
        // it is asked.
        server.script(
            "GET", "/api/categories",
            ScriptedAnswer::json(200, R"({"data":[{"id":4,"name":"饮料"},{"id":9,"name":"零食"}]})"));
        window.resize(360, 640);
        window.show();
        window.activateWindow();
        // The tests check keyboard focus, which a widget only has in an active window.
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the window was not activated");
        dialog = std::make_unique<FormDialog>(&window, state.request());
        // Not awaited: answer() runs up to its first wait, so the dialog is already open when the
        // constructor returns.
        fireAndForget(answer());
    }
    ~ProductDialogFixture() {
        // Closes a form that is still open, so that ask() can return. The wait matters because
        // answer() writes to saved and done, which must not happen after the fixture is destroyed.
        dialog->reject();
        if (!QTest::qWaitFor([this] { return done; }, 10000))
            qWarning("the form did not finish");
    }
    QCoro::Task<void> answer() {
        saved = co_await dialog->ask();
        done = true;
    }
    // For text fields only; category is a combo box and enabled a switch, and for those the cast
    // gives null.
    QLineEdit* box(F field) const { return qobject_cast<QLineEdit*>(dialog->input(field)); }

    ScriptedHttpServer server;
    ErpApiClient api;
    testsupport::ScriptedScreenHost host;
    // No product is passed, so this is the form for a new one, and a save is a POST.
    ProductFormState state{api, host, 3, std::nullopt};
    QWidget window;
    // Declared after window and state, and so destroyed before both of the things it was built
    // from.
    std::unique_ptr<FormDialog> dialog;
    bool saved = false;
    bool done = false;
};
} // namespace

class TestProductFormDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void showsTheFormAndItsCategories();
    void aRefusedSaveKeepsTheFormOpenWithItsValues();
    void theScannerFillsTheBarcode();
};

void TestProductFormDialog::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    // Without animations, opening and closing do not add their running time to the waits.
    Animations::setEnabled(false);
}

void TestProductFormDialog::showsTheFormAndItsCategories() {
    ProductDialogFixture f;
    QCOMPARE(f.dialog->title(), u"新增商品"_s);
    QVERIFY(f.dialog->isOpen());
    QTRY_VERIFY(f.box(F::name)->hasFocus());
    QCOMPARE(f.box(F::unit)->text(), u"件"_s);
    QCOMPARE(f.dialog->scanButton(F::barcode)->toolTip(), u"扫码枪录入"_s);
    QCOMPARE(qobject_cast<ToggleSwitch*>(f.dialog->input(F::enabled))->isChecked(), true);
    // Side by side: the barcode and the product code share a row.
    QCOMPARE(f.box(F::barcode)->mapTo(&f.window, QPoint()).y(),
             f.box(F::code)->mapTo(&f.window, QPoint()).y());

    auto* categories = qobject_cast<QComboBox*>(f.dialog->input(F::category));
    // The form opens before the categories have arrived, so the count is polled.
    QTRY_COMPARE(categories->count(), 2);
    QCOMPARE(categories->itemText(1), u"零食"_s);
    // Filling the list must not choose its first entry; without a choice the index stays at -1.
    QCOMPARE(categories->currentIndex(), -1);

    // Only digits and the point get into a price.
    f.box(F::retail)->setFocus();
    // The letter and the minus sign are dropped as they are typed, which leaves 12.5.
    QTest::keyClicks(f.box(F::retail), u"1a2-.5"_s);
    QCOMPARE(f.box(F::retail)->text(), u"12.5"_s);
}

void TestProductFormDialog::aRefusedSaveKeepsTheFormOpenWithItsValues() {
    ProductDialogFixture f;
    f.server.script(
        "POST", "/api/products",
        ScriptedAnswer::json(422, R"({"message":"invalid","errors":{"barcode":["条码已被其他商品使用"]}})")
            .after(std::chrono::milliseconds(200)));

    // The rules first: nothing is sent, the message stands under its field.
    QTest::mouseClick(f.dialog->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(f.dialog->fieldError(F::name)->isVisible());
    QCOMPARE(f.dialog->fieldError(F::name)->text(), u"请输入商品名称"_s);
    QCOMPARE(f.dialog->fieldError(F::retail)->text(), u"请输入零售价"_s);
    QCOMPARE(f.server.requestCount("POST", "/api/products"), 0);

    f.box(F::name)->setText(u"可乐"_s);
    f.box(F::barcode)->setText(u"6901234567892"_s);
    f.box(F::retail)->setText(u"3.5"_s);
    const QStringList entered = f.dialog->texts();
    QTest::mouseClick(f.dialog->saveButton(), Qt::LeftButton);
    // Checked straight after the click, without polling: the save starts inside the click, and the
    // answer's 200 ms delay keeps it going during these checks.
    QVERIFY(f.dialog->isSaving());
    QCOMPARE(f.dialog->saveButton()->label(), u"保存中…"_s);
    QVERIFY(!f.dialog->saveButton()->isEnabled());
    QVERIFY(!f.dialog->cancelButton()->isEnabled());
    QVERIFY(!f.dialog->input(F::enabled)->isEnabled());
    // A second tap while the first is on its way.
    QTest::mouseClick(f.dialog->saveButton(), Qt::LeftButton);
    // Enter in a field is a second way to save, so the disabled button alone does not cover it;
    // the request count below must stay at 1.
    QTest::keyClick(f.box(F::retail), Qt::Key_Return);

    QTRY_VERIFY(f.dialog->errorBox()->isVisible());
    // The message of the refused field is shown, not the general "invalid" of the same answer.
    QCOMPARE(f.dialog->errorLabel()->text(), u"条码已被其他商品使用"_s);
    QVERIFY(!f.dialog->fieldError(F::name)->isVisible());
    QVERIFY(f.dialog->isOpen());
    QCOMPARE(f.dialog->texts(), entered);
    QCOMPARE(f.dialog->saveButton()->label(), u"保存"_s);
    QVERIFY(f.dialog->saveButton()->isEnabled());
    QCOMPARE(f.server.requestCount("POST", "/api/products"), 1);

    // Corrected, it goes through and the form closes as saved.
    f.server.script("POST", "/api/products", ScriptedAnswer::json(201, R"({"data":{"id":30}})"));
    QTest::mouseClick(f.dialog->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(f.done);
    QVERIFY(f.saved);
}

void TestProductFormDialog::theScannerFillsTheBarcode() {
    ProductDialogFixture f;
    // The first code shows that spaces are cut; the second shows that the prompt can be opened
    // again and that a new code replaces the old one.
    for (const QString& code : {u" 6901234567892 "_s, u"6920000000019"_s}) {
        QTest::mouseClick(f.dialog->scanButton(F::barcode), Qt::LeftButton);
        TextPromptDialog* prompt = nullptr;
        // The prompt is created on demand, so it is searched for anew on each try until it is
        // open.
        QTRY_VERIFY((prompt = f.window.findChild<TextPromptDialog*>()) && prompt->isOpen());
        QCOMPARE(prompt->title(), u"扫描条码"_s);
        QCOMPARE(prompt->lineEdit()->placeholderText(), u"用扫码枪扫描，或手动输入条码"_s);
        // Emptied each time it opens, and ready for the scanner.
        QVERIFY(prompt->lineEdit()->text().isEmpty());
        QTRY_VERIFY(prompt->lineEdit()->hasFocus());
        // The scanner types the code and ends it with Enter.
        QTest::keyClicks(prompt->lineEdit(), code);
        QTest::keyClick(prompt->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(f.box(F::barcode)->text(), code.trimmed());
        // Waits until the prompt is deleted, not just closed, or the next round could find the old
        // one.
        QTRY_VERIFY(!f.window.findChild<TextPromptDialog*>());
    }
    // The Enter that ended the code went to the prompt alone and neither saved nor closed the
    // form.
    QVERIFY(f.dialog->isOpen());
}

TALLYPORT_TEST(TestProductFormDialog)
#include "test_product_form_dialog.moc"

/*
 * Opens the quantity and confirmation dialogs over a page, answers them by mouse, keys or input
 * method, and checks the result of the awaited task. Each test starts the question, finds the open
 * dialog under the page, acts on it and only then awaits the task; awaiting first would wait for
 * an answer that nobody gives. The navigator, page and context label are rebuilt for every test
 * row.
 */
#include "await_task.h"
#include "controls/pda_dialogs.h"
#include "test_registry.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/button.h"
#include "toolkit/confirm_dialog.h"
#include "toolkit/navigator.h"
#include "toolkit/number_edit.h"
#include "toolkit/page.h"
#include "toolkit/quantity_dialog.h"

#include <QInputMethodEvent>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// A slot ending in _data fills the table for the slot of the same name. QtTest then runs that slot
// once per row, with init() before and cleanup() after each run.
class TestPdaDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void askQuantityPrefillsTheInitialValue_data();
    void askQuantityPrefillsTheInitialValue();
    void askQuantityReturnsTheTypedNumber_data();
    void askQuantityReturnsTheTypedNumber();
    void askQuantityStaysOpenOnTextThatIsNoNumber_data();
    void askQuantityStaysOpenOnTextThatIsNoNumber();
    void askQuantityClosedOtherwiseGivesNothing_data();
    void askQuantityClosedOtherwiseGivesNothing();
    void confirmIsTrueOnlyForTheConfirmButton_data();
    void confirmIsTrueOnlyForTheConfirmButton();
    void aDangerousConfirmationIsRed();

private:
    template <typename Dialog> Dialog* openDialog() const;
    void dismiss(ModalSheet* dialog, const QString& how);

    std::unique_ptr<Navigator> m_navigator;
    // This and m_context are borrowed pointers into the widget tree handed to m_navigator, so they
    // are valid only between init() and cleanup().
    Page* m_page = nullptr;
    QLabel* m_context = nullptr;
};

namespace {
// Keys for plain text; a Chinese input method commits the rest.
void type(QWidget* edit, const QString& text) {
    // One character outside ASCII sends the whole text as a commit: " 7 " goes out as three key
    // clicks, while two full-width digits arrive in a single event. Empty text counts as ASCII and
    // sends nothing.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii) {
        QTest::keyClicks(edit, text);
        return;
    }
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(edit, &commit);
}
} // namespace

// Searches the page's whole subtree and skips dialogs that are closed or hidden. It does not wait,
// so the dialog must already be showing when the asking call returns. The result is null if there
// is none, hence the QVERIFY after each call.
template <typename Dialog> Dialog* TestPdaDialogs::openDialog() const {
    for (Dialog* dialog : m_page->findChildren<Dialog*>()) {
        if (dialog->isOpen() && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Any word other than "Esc" and "tap outside" presses the cancel button, so a new way of closing
// needs its own branch here.
void TestPdaDialogs::dismiss(ModalSheet* dialog, const QString& how) {
    if (how == u"Esc") {
        // The key goes to the widget that holds focus inside the dialog, as a real key press
        // would, or to the dialog itself if there is none.
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
    } else if (how == u"tap outside") {
        const QPoint corner(4, 4);
        // Guards the test's own assumption: if the panel reached this corner, the click would no
        // longer be a tap outside it.
        QVERIFY(!dialog->panel()->geometry().contains(corner));
        QTest::mouseClick(dialog, Qt::LeftButton, {}, corner);
    } else {
        QTest::mouseClick(dialog->findChild<ErpButton*>(u"cancelButton"_s), Qt::LeftButton);
    }
}

void TestPdaDialogs::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
}

void TestPdaDialogs::init() {
    m_navigator = std::make_unique<Navigator>();
    m_navigator->resize(360, 640);
    auto page = std::make_unique<Page>();
    page->setTitle(u"验收单"_s);
    auto* body = new QWidget;
    // The dialogs are asked for from this nested label, while openDialog() looks for them under
    // the page that contains it.
    m_context = new QLabel(u"实收"_s, body);
    (new QVBoxLayout(body))->addWidget(m_context);
    page->setBody(body);
    m_page = page.get();
    m_navigator->setRoot(std::move(page));
    m_navigator->show();
    m_navigator->activateWindow();
    // Keyboard focus needs an active window; without this wait the focus check on the quantity
    // field could fail.
    QVERIFY(QTest::qWaitForWindowActive(m_navigator.get()));
}

void TestPdaDialogs::cleanup() {
    // Destroying the navigator after each row keeps a dialog left open by a failed check out of
    // the next row.
    m_navigator.reset();
}

void TestPdaDialogs::askQuantityPrefillsTheInitialValue_data() {
    QTest::addColumn<double>("initial");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << u"0"_s;
    QTest::newRow("integral") << 5.0 << u"5"_s;
    QTest::newRow("one decimal") << 2.5 << u"2.5"_s;
    // Rounding to two decimals would change this value, and confirming the untouched field would
    // then return a different number.
    QTest::newRow("shortest text that reads back") << 0.125 << u"0.125"_s;
    QTest::newRow("no thousands separator") << 12000.0 << u"12000"_s;
    QTest::newRow("negative") << -3.0 << u"-3"_s;
}

// Confirms the prefilled text without editing it, so each value makes the round trip from number
// to text and back and must come out equal.
void TestPdaDialogs::askQuantityPrefillsTheInitialValue() {
    QFETCH(double, initial);
    QFETCH(QString, text);
    auto asked = pdaAskQuantity(m_context, u"蒙牛纯牛奶 250ml"_s, u"实收数量"_s, u"箱"_s, initial);
    auto* dialog = openDialog<QuantityDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), u"实收数量"_s);
    QCOMPARE(dialog->findChild<QLabel*>(u"itemNameLabel"_s)->text(), u"蒙牛纯牛奶 250ml"_s);
    QVERIFY(!dialog->maxLabel()->isVisible());
    NumberEdit* edit = dialog->edit();
    QCOMPARE(edit->objectName(), u"quantityEdit"_s);
    QCOMPARE(edit->text(), text);
    // The whole text is selected, so the first key typed replaces the prefilled value.
    QCOMPARE(edit->selectedText(), text);
    QCOMPARE(edit->suffix(), u"箱"_s);
    QCOMPARE(edit->placeholderText(), u"0"_s);
    // Focus may arrive a little after the dialog opens, so this check retries instead of reading
    // once.
    QTRY_VERIFY(edit->hasFocus());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QCOMPARE(testsupport::awaitTask(std::move(asked)), std::optional<double>(initial));
}

void TestPdaDialogs::askQuantityReturnsTheTypedNumber_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");
    // An empty optional means no limit was given, and then the limit label stays hidden.
    QTest::addColumn<std::optional<double>>("max");
    QTest::addColumn<double>("expected");
    QTest::newRow("spaces around are trimmed") << u" 7 "_s << false << std::optional<double>() << 7.0;
    QTest::newRow("Enter submits like the button") << u"12.5"_s << true << std::optional<double>() << 12.5;
    // With a limit of 5, typing 8 still returns 8, so a caller that needs the limit kept must
    // check the result itself.
    QTest::newRow("max is shown, not enforced") << u"8"_s << false << std::optional<double>(5) << 8.0;
    QTest::newRow("no lower bound either") << u"-2"_s << true << std::optional<double>(5) << -2.0;
    QTest::newRow("full-width digits") << u"１２"_s << true << std::optional<double>() << 12.0;
}

void TestPdaDialogs::askQuantityReturnsTheTypedNumber() {
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(std::optional<double>, max);
    QFETCH(double, expected);
    auto asked = pdaAskQuantity(m_context, u"洗衣液"_s, u"实拣数量"_s, u"瓶"_s, 1, max);
    auto* dialog = openDialog<QuantityDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->maxLabel()->isVisible(), max.has_value());
    if (max)
        QCOMPARE(dialog->maxLabel()->text(), u"上限 5 瓶"_s);
    // Clearing first makes sure that the prefilled 1 takes no part in the result.
    dialog->edit()->clear();
    type(dialog->edit(), typed);
    if (enter)
        QTest::keyClick(dialog->edit(), Qt::Key_Return);
    else
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QCOMPARE(testsupport::awaitTask(std::move(asked)), std::optional<double>(expected));
}

void TestPdaDialogs::askQuantityStaysOpenOnTextThatIsNoNumber_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << u"   "_s;
    QTest::newRow("letters") << u"abc"_s;
    QTest::newRow("two points") << u"1..2"_s;
    QTest::newRow("infinity") << u"inf"_s;
}

void TestPdaDialogs::askQuantityStaysOpenOnTextThatIsNoNumber() {
    QFETCH(QString, typed);
    auto asked = pdaAskQuantity(m_context, u"洗衣液"_s, u"数量"_s, u"瓶"_s, 3);
    auto* dialog = openDialog<QuantityDialog>();
    QVERIFY(dialog);
    dialog->edit()->clear();
    QTest::keyClicks(dialog->edit(), typed);
    // Both ways of submitting are tried on the same dialog, and neither may close it.
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QTest::keyClick(dialog->edit(), Qt::Key_Return);
    QVERIFY(dialog->isOpen());
    QVERIFY(dialog->isVisible());
    // No message either: nothing else appeared on the page.
    QCOMPARE(m_page->findChildren<ModalSheet*>().size(), 1);
    // After the refusals the dialog must still accept a number. The 4 differs from the initial 3,
    // so the result can only come from this entry.
    dialog->edit()->clear();
    QTest::keyClicks(dialog->edit(), u"4"_s);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QCOMPARE(testsupport::awaitTask(std::move(asked)), std::optional<double>(4));
}

void TestPdaDialogs::askQuantityClosedOtherwiseGivesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel") << u"cancel"_s;
    QTest::newRow("Esc") << u"Esc"_s;
    QTest::newRow("tap outside") << u"tap outside"_s;
}

void TestPdaDialogs::askQuantityClosedOtherwiseGivesNothing() {
    QFETCH(QString, how);
    auto asked = pdaAskQuantity(m_context, u"洗衣液"_s, u"数量"_s, u"瓶"_s, 3);
    auto* dialog = openDialog<QuantityDialog>();
    QVERIFY(dialog);
    // Changes the field before closing, so a dismissal that wrongly submitted would give a number
    // instead of an empty optional.
    QTest::keyClicks(dialog->edit(), u"9"_s);
    dismiss(dialog, how);
    QCOMPARE(testsupport::awaitTask(std::move(asked)), std::optional<double>());
    // A depth of 1 means the root page is still there: Esc closed the dialog and did not go on to
    // the navigator.
    QCOMPARE(m_navigator->depth(), 1);
    QVERIFY(m_page->isShown());
}

void TestPdaDialogs::confirmIsTrueOnlyForTheConfirmButton_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("expected");
    QTest::newRow("confirm") << u"confirm"_s << true;
    QTest::newRow("cancel") << u"cancel"_s << false;
    QTest::newRow("Esc") << u"Esc"_s << false;
    QTest::newRow("tap outside") << u"tap outside"_s << false;
}

void TestPdaDialogs::confirmIsTrueOnlyForTheConfirmButton() {
    QFETCH(QString, how);
    QFETCH(bool, expected);
    auto asked = pdaConfirm(m_context, u"确认完成入库？"_s,
                            u"提交后库存立即增加，且单据不可修改。请确认实物与数量一致。"_s, u"完成入库"_s);
    auto* dialog = openDialog<ConfirmDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), u"确认完成入库？"_s);
    QCOMPARE(dialog->cancelButton()->text(), u"取消"_s);
    QCOMPARE(dialog->confirmButton()->text(), u"完成入库"_s);
    QCOMPARE(dialog->confirmButton()->accessibleName(), u"完成入库"_s);
    QVERIFY(dialog->confirmButton()->width() >= 88);
    QVERIFY(dialog->confirmButton()->height() >= 44);
    // An invalid colour means that no fill of its own was set, which tells an ordinary
    // confirmation from a dangerous one.
    QVERIFY(!dialog->confirmButton()->fillColor().isValid());
    if (how == u"confirm")
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    else
        dismiss(dialog, how);
    // Each way of closing finishes the task. Cancel, Esc and a tap outside all give false, so the
    // caller cannot tell them apart.
    QCOMPARE(testsupport::awaitTask(std::move(asked)), expected);
    QVERIFY(m_page->isShown());
}

// The last argument, true, marks the action as dangerous. It gives the confirm button a red fill,
// and pressing that button still returns true.
void TestPdaDialogs::aDangerousConfirmationIsRed() {
    auto asked = pdaConfirm(m_context, u"确认报损出库？"_s, u"库存将被扣减。"_s, u"确认提交"_s, true);
    auto* dialog = openDialog<ConfirmDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->confirmButton()->fillColor(), QColor::fromRgba(0xFFD32F2F));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QCOMPARE(testsupport::awaitTask(std::move(asked)), true);
}

TALLYPORT_TEST(TestPdaDialogs)
#include "test_pda_dialogs.moc"

/*
 * Drives the quantity sheet with key and mouse events, as a clerk would, and checks what its
 * awaited answer gives. All cases but the last start ask(), look the sheet up on the page while
 * that task is still pending, act on it and then await the task. The answer is an optional double:
 * the count after a confirm, nothing when the sheet or its page closes in another way. The lookup
 * needs no await because ask() has the sheet on screen before it hands control back. init() builds
 * a fresh active window with one page for every run and cleanup() tears it down again.
 */
#include "await_task.h"
#include "screens/stocktake/quantity_sheet.h"
#include "test_registry.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/button.h"
#include "toolkit/choice_chip.h"
#include "toolkit/elided_label.h"
#include "toolkit/icon.h"
#include "toolkit/navigator.h"
#include "toolkit/number_edit.h"
#include "toolkit/page.h"
#include "toolkit/toast.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;

// A slot ending in _data fills the rows for the slot of the same name. Qt Test runs that slot once
// per row, with init() and cleanup() around each run, so rows share no window and no sheet.
class TestQuantitySheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void showsTheProductItsBookQuantityAndTheCount();
    void confirmingGivesTheCountAsSet_data();
    void confirmingGivesTheCountAsSet();
    void typingInsideTheNumberKeepsTheCursor();
    void closingWithoutConfirmingGivesNothing_data();
    void closingWithoutConfirmingGivesNothing();
    void aShortDragLeavesTheSheetOpen();
    void textThatIsNoCountIsRefusedWithAMessage_data();
    void textThatIsNoCountIsRefusedWithAMessage();
    void thePageGoingAwayEndsTheWaitWithNothing_data();
    void thePageGoingAwayEndsTheWaitWithNothing();
    void aClosedPageGetsNoSheet();

private:
    QuantitySheet* openSheet(const Page* page) const;
    void dragHandle(QuantitySheet* sheet, int dy);

    // Owns the window and, through setRoot(), the page inside it.
    std::unique_ptr<Navigator> m_navigator;
    // Borrowed from m_navigator. init() sets it before the page is moved away, and it must not be
    // used once the navigator is gone or its root replaced.
    Page* m_page = nullptr;
};

namespace {
// The result box speaks in the colours of its verdict: text and icon in the
// role, the box in the role's soft tint.
void verifyTone(QuantitySheet* sheet) {
    const auto& erp = ErpThemeContext::erp();
    const QString text = sheet->resultLabel()->text();
    // A match is the starting case, so a verdict with neither prefix is held to the success
    // colours. Only a surplus (盘盈) or a shortage (盘亏) at the start of the text changes the pair.
    QColor fg = erp.success;
    QColor bg = erp.successSoft;
    if (text.startsWith(u"盘盈"_s)) {
        fg = erp.info;
        bg = erp.infoSoft;
    } else if (text.startsWith(u"盘亏"_s)) {
        fg = erp.warning;
        bg = erp.warningSoft;
    }
    QCOMPARE(sheet->resultLabel()->palette().color(QPalette::WindowText), fg);
    QCOMPARE(sheet->findChild<IconLabel*>(u"resultIcon"_s)->color(), fg);
    QVERIFY(sheet->resultBox()->styleSheet().contains(cssColor(bg)));
}
} // namespace

// Finds the sheet among the page's descendants. A sheet that has closed may still be a child until
// it is deleted, hence the test for open and visible. Gives null when none qualifies, which
// callers check before going on.
QuantitySheet* TestQuantitySheet::openSheet(const Page* page) const {
    for (QuantitySheet* sheet : page->findChildren<QuantitySheet*>()) {
        if (sheet->isOpen() && sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

// Plays a drag in three events: press in the middle of the handle, one move to half the distance,
// release at the full distance. All positions are in the handle's own coordinates, and a positive
// dy points down, so dy = 300 moves at 150 and lets go at 300.
void TestQuantitySheet::dragHandle(QuantitySheet* sheet, int dy) {
    auto* handle = sheet->findChild<QWidget*>(u"dragHandle"_s);
    QVERIFY(handle);
    const QPoint start(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(handle, start + QPoint(0, dy / 2));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, dy));
}

// Runs once, before any widget exists, so every sheet is built with the light theme that
// verifyTone() reads back. With animations off the panel's geometry can be compared directly after
// opening or dragging, without waiting for a movement to end.
void TestQuantitySheet::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
}

void TestQuantitySheet::init() {
    m_navigator = std::make_unique<Navigator>();
    m_navigator->resize(360, 640);
    auto page = std::make_unique<Page>();
    page->setTitle(u"三月全仓盘点"_s);
    // Taken before the move, because setRoot() leaves the local unique_ptr empty.
    m_page = page.get();
    m_navigator->setRoot(std::move(page));
    m_navigator->show();
    m_navigator->activateWindow();
    // hasFocus() is true only inside the active window, so the focus checks and the typing that
    // follows depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(m_navigator.get()));
}

// Destroys the window together with the page and whatever still hangs on it. m_page keeps its old
// value until the next init().
void TestQuantitySheet::cleanup() {
    m_navigator.reset();
}

void TestQuantitySheet::showsTheProductItsBookQuantityAndTheCount() {
    // Count 3 against a book quantity of 1200: large enough to show the thousands separator, and
    // different enough to give a shortage.
    auto asked = QuantitySheet::ask(m_page, u"蒙牛纯牛奶 250ml"_s, u"箱"_s, 3, 1200);
    QuantitySheet* sheet = openSheet(m_page);
    QVERIFY(sheet);
    QCOMPARE(sheet->kind(), ModalSheet::Kind::bottomSheet);
    QCOMPARE(sheet->accessibleName(), u"蒙牛纯牛奶 250ml"_s);
    QCOMPARE(sheet->findChild<ElidedLabel*>(u"productNameLabel"_s)->text(), u"蒙牛纯牛奶 250ml"_s);
    QCOMPARE(sheet->findChild<QLabel*>(u"systemQtyLabel"_s)->text(), u"账面数量 1,200 箱"_s);

    NumberEdit* edit = sheet->findChild<NumberEdit*>(u"quantityEdit"_s);
    QCOMPARE(edit, sheet->quantityEdit());
    QCOMPARE(edit->text(), u"3"_s);
    QCOMPARE(edit->suffix(), u"箱"_s);
    QCOMPARE(edit->accessibleName(), u"实盘数量"_s);
    QCOMPARE(sheet->findChild<QLabel*>(u"quantityLabel"_s)->text(), u"实盘数量"_s);
    // Focus may arrive with a later event, so this polls instead of checking once.
    QTRY_VERIFY(edit->hasFocus());

    // 3 - 1200 = -1197. The sign is carried by the word 盘亏, and the figure has no thousands
    // separator, unlike the book line above. The unit sits in a label of its own, and the box's
    // accessible name joins the two again for a screen reader.
    QCOMPARE(sheet->resultLabel()->text(), u"盘亏 1197"_s);
    QCOMPARE(sheet->findChild<QLabel*>(u"resultUnitLabel"_s)->text(), u"箱"_s);
    QCOMPARE(sheet->resultBox()->accessibleName(), u"盘亏 1197 箱"_s);
    QCOMPARE(sheet->findChild<IconLabel*>(u"resultIcon"_s)->iconName(), u"swap_vert"_s);
    verifyTone(sheet);
    // No on-screen keyboard here: the sheet ends 16 above the bottom edge.
    QCOMPARE(sheet->panel()->layout()->contentsMargins().bottom(), 16);
    // The panel's geometry is in the sheet's coordinates, so equal bottoms mean that it touches
    // the lower edge.
    QCOMPARE(sheet->panel()->geometry().bottom(), sheet->rect().bottom());

    // Each chip becomes "objectName=text", so a single comparison covers the order, the names that
    // other cases look chips up by, and the labels.
    QStringList chips;
    for (ChoiceChip* chip : sheet->chips()) {
        QCOMPARE(chip->accessibleName(), chip->text());
        chips << chip->objectName() + u'=' + chip->text();
    }
    QCOMPARE(chips, (QStringList{u"chipMinus10=-10"_s, u"chipMinus5=-5"_s, u"chipPlus5=+5"_s,
                                 u"chipPlus10=+10"_s, u"chipPlus50=+50"_s}));
    QCOMPARE(sheet->findChild<QAbstractButton*>(u"minusButton"_s)->accessibleName(), u"减 1"_s);
    QCOMPARE(sheet->findChild<QAbstractButton*>(u"plusButton"_s)->accessibleName(), u"加 1"_s);
    QCOMPARE(sheet->findChild<ErpButton*>(u"cancelButton"_s)->text(), u"取消"_s);
    ErpButton* confirm = sheet->findChild<ErpButton*>(u"confirmButton"_s);
    QCOMPARE(confirm->text(), u"确认"_s);
    QCOMPARE(confirm->accessibleName(), u"确认"_s);
    QCOMPARE(confirm->height(), 48);
    QVERIFY(confirm->width() > sheet->cancelButton()->width());

    // Confirmed without any edit: the initial 3 comes back.
    QTest::mouseClick(confirm, Qt::LeftButton);
    QCOMPARE(testsupport::awaitTask(std::move(asked)), std::optional<double>(3));
    // The sheet never counted as a page on the navigator's stack.
    QCOMPARE(m_navigator->depth(), 1);
}

// The book quantity is fixed at 5 in the test, so each verdict is the shown count minus 5. When
// typed is empty the initial count stays in the field.
void TestQuantitySheet::confirmingGivesTheCountAsSet_data() {
    QTest::addColumn<double>("initial");
    QTest::addColumn<QString>("typed");
    // Pressed in order after typing: "minus", "plus" or a chip's object name.
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<double>("expected");
    // The difference 7.125 - 5 = 2.125 is rounded to 2.13 for display only; the answer keeps all
    // three decimals.
    QTest::newRow("typed decimals come back as typed")
        << 3.0 << u"7.125"_s << QStringList() << u"7.125"_s << u"盘盈 2.13"_s << 7.125;
    // A step rewrites the text with the rounded sum: 7.125 + 1 = 8.125 becomes 8.13. From then on
    // 8.13 is the count, so the difference is 3.13 and the answer 8.13.
    QTest::newRow("typed, then bumped, rounds to two decimals")
        << 3.0 << u"7.125"_s << QStringList{u"plusButton"_s} << u"8.13"_s << u"盘盈 3.13"_s << 8.13;
    // The field keeps the spaces as typed; they are dropped only when the number is read, 12 - 5 =
    // 7.
    QTest::newRow("spaces around are trimmed")
        << 3.0 << u" 12 "_s << QStringList() << u" 12 "_s << u"盘盈 7"_s << 12.0;
    // 4 - 10 would be -6. The count stops at 0, and the verdict follows the stopped value: 0 - 5
    // gives a shortage of 5.
    QTest::newRow("-10 on 4 stops at 0")
        << 4.0 << QString() << QStringList{u"chipMinus10"_s} << u"0"_s << u"盘亏 5"_s << 0.0;
    // 2 + 1 + 10 - 5 - 1 = 7, and 7 - 5 = 2.
    QTest::newRow("steps and chips add up")
        << 2.0 << QString()
        << QStringList{u"plusButton"_s, u"chipPlus10"_s, u"chipMinus5"_s, u"minusButton"_s} << u"7"_s
        << u"盘盈 2"_s << 7.0;
    QTest::newRow("a match") << 0.0 << u"5"_s << QStringList() << u"5"_s << u"账实相符"_s << 5.0;
    QTest::newRow("a fraction shows two decimals")
        << 2.5 << QString() << QStringList() << u"2.50"_s << u"盘亏 2.50"_s << 2.5;
}

void TestQuantitySheet::confirmingGivesTheCountAsSet() {
    QFETCH(double, initial);
    QFETCH(QString, typed);
    QFETCH(QStringList, presses);
    QFETCH(QString, shown);
    QFETCH(QString, verdict);
    QFETCH(double, expected);
    auto asked = QuantitySheet::ask(m_page, u"洗衣液"_s, u"瓶"_s, initial, 5);
    QuantitySheet* sheet = openSheet(m_page);
    QVERIFY(sheet);
    // Keys sent before the field has focus could be followed by a late focus change, so typing
    // starts only after it.
    QTRY_VERIFY(sheet->quantityEdit()->hasFocus());
    if (!typed.isEmpty()) {
        // Selected first, so that the first key replaces the initial count instead of being added
        // to it.
        sheet->quantityEdit()->selectAll();
        QTest::keyClicks(sheet->quantityEdit(), typed);
    }
    for (const QString& name : presses) {
        auto* button = sheet->findChild<QAbstractButton*>(name);
        QVERIFY2(button, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
        // A tap on a step leaves the typing where it was.
        QVERIFY(sheet->quantityEdit()->hasFocus());
    }
    QCOMPARE(sheet->quantityEdit()->text(), shown);
    QCOMPARE(sheet->resultLabel()->text(), verdict);
    verifyTone(sheet);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    QCOMPARE(testsupport::awaitTask(std::move(asked)), std::optional<double>(expected));
    // The toast belongs to refused input; a valid count closes the sheet without one.
    QVERIFY(!Toast::current(m_navigator.get()));
}

// "12" with the cursor after the 1 takes a 5 and becomes "152", cursor at 2. If the sheet wrote
// the text back into the field on each keystroke, a line edit would put the cursor at the end, at
// 3, and the next digit would land in the wrong place.
void TestQuantitySheet::typingInsideTheNumberKeepsTheCursor() {
    auto asked = QuantitySheet::ask(m_page, u"洗衣液"_s, u"瓶"_s, 12, 5);
    QuantitySheet* sheet = openSheet(m_page);
    QVERIFY(sheet);
    NumberEdit* edit = sheet->quantityEdit();
    edit->setCursorPosition(1);
    QTest::keyClicks(edit, u"5"_s);
    QCOMPARE(edit->text(), u"152"_s);
    QCOMPARE(edit->cursorPosition(), 2);
    QCOMPARE(sheet->resultLabel()->text(), u"盘盈 147"_s);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    QCOMPARE(testsupport::awaitTask(std::move(asked)), std::optional<double>(152));
}

// Each name selects a branch of the test by its exact text; "tap outside" is the one that falls
// through to the last branch.
void TestQuantitySheet::closingWithoutConfirmingGivesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel") << u"cancel"_s;
    QTest::newRow("drag down") << u"drag down"_s;
    QTest::newRow("back action") << u"back"_s;
    QTest::newRow("Esc") << u"Esc"_s;
    QTest::newRow("tap outside") << u"tap outside"_s;
}

void TestQuantitySheet::closingWithoutConfirmingGivesNothing() {
    QFETCH(QString, how);
    auto asked = QuantitySheet::ask(m_page, u"洗衣液"_s, u"瓶"_s, 3, 5);
    QuantitySheet* sheet = openSheet(m_page);
    QVERIFY(sheet);
    // Typed first so that there is an edit to throw away: closing must give neither the old nor
    // the changed count.
    QTest::keyClicks(sheet->quantityEdit(), u"9"_s);
    if (how == u"cancel") {
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    } else if (how == u"drag down") {
        dragHandle(sheet, 300);
    } else if (how == u"back") {
        QVERIFY(m_navigator->back());
    } else if (how == u"Esc") {
        // The key goes to the field, which has to let Esc through to the sheet rather than keep
        // it.
        QTest::keyClick(sheet->quantityEdit(), Qt::Key_Escape);
    } else {
        // The sheet covers more than its panel. The check makes sure that the tap lands on the
        // free area and not on the panel itself.
        const QPoint corner(4, 4);
        QVERIFY(!sheet->panel()->geometry().contains(corner));
        QTest::mouseClick(sheet, Qt::LeftButton, {}, corner);
    }
    // An empty optional, distinct from a confirmed 0, which would hold the value 0.0.
    QCOMPARE(testsupport::awaitTask(std::move(asked)), std::optional<double>());
    // The back action closed the sheet, not the page under it.
    QCOMPARE(m_navigator->depth(), 1);
    QVERIFY(m_page->isShown());
}

// A drag of 30 is too short to close, while the 300 used above is enough. The panel must return to
// exactly its old place, and the pending ask() must still accept a confirm.
void TestQuantitySheet::aShortDragLeavesTheSheetOpen() {
    auto asked = QuantitySheet::ask(m_page, u"洗衣液"_s, u"瓶"_s, 3, 5);
    QuantitySheet* sheet = openSheet(m_page);
    QVERIFY(sheet);
    const QRect before = sheet->panel()->geometry();
    dragHandle(sheet, 30);
    QVERIFY(sheet->isOpen());
    QCOMPARE(sheet->panel()->geometry(), before);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    QCOMPARE(testsupport::awaitTask(std::move(asked)), std::optional<double>(3));
}

// None of these reads as a count of zero or more. They are typed key by key, so the field has to
// accept the characters and leave the refusal to the confirm button.
void TestQuantitySheet::textThatIsNoCountIsRefusedWithAMessage_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("cleared") << QString();
    QTest::newRow("spaces") << u"   "_s;
    QTest::newRow("letters") << u"abc"_s;
    QTest::newRow("two points") << u"1..2"_s;
    QTest::newRow("negative") << u"-2"_s;
}

void TestQuantitySheet::textThatIsNoCountIsRefusedWithAMessage() {
    QFETCH(QString, typed);
    auto asked = QuantitySheet::ask(m_page, u"洗衣液"_s, u"瓶"_s, 3, 5);
    QuantitySheet* sheet = openSheet(m_page);
    QVERIFY(sheet);
    sheet->quantityEdit()->clear();
    QTest::keyClicks(sheet->quantityEdit(), typed);
    // Meanwhile the box compares 0 with the book.
    QCOMPARE(sheet->resultLabel()->text(), u"盘亏 5"_s);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    // A refusal changes nothing but the toast: the sheet stays open, and text and focus remain so
    // that the clerk can correct the entry.
    QVERIFY(sheet->isOpen());
    QVERIFY(sheet->isVisible());
    Toast* toast = Toast::current(m_navigator.get());
    QVERIFY(toast);
    QCOMPARE(toast->message(), u"请输入有效的实盘数量"_s);
    QCOMPARE(sheet->quantityEdit()->text(), typed);
    QVERIFY(sheet->quantityEdit()->hasFocus());

    // The refused confirm left the same ask() pending, so the corrected text completes it with 4.
    sheet->quantityEdit()->clear();
    QTest::keyClicks(sheet->quantityEdit(), u"4"_s);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    QCOMPARE(testsupport::awaitTask(std::move(asked)), std::optional<double>(4));
}

void TestQuantitySheet::thePageGoingAwayEndsTheWaitWithNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("closed by its screen") << u"closeScreen"_s;
    QTest::newRow("popped off the stack") << u"pop"_s;
    QTest::newRow("the whole stack replaced") << u"setRoot"_s;
    QTest::newRow("deleted") << u"delete"_s;
}

// Puts a second page on top of the root, opens the sheet there and removes that page in one of
// four ways. The pending ask() must finish with nothing instead of waiting for a sheet that can no
// longer be answered.
void TestQuantitySheet::thePageGoingAwayEndsTheWaitWithNothing() {
    QFETCH(QString, how);
    auto detail = std::make_unique<Page>();
    // A QPointer turns null when its object is destroyed, so page and sheet can be checked after
    // either is gone.
    QPointer<Page> page = detail.get();
    std::optional<QVariant> popped;
    auto pushed = m_navigator->push(std::move(detail));
    QCOMPARE(m_navigator->top(), page.data());

    auto asked = QuantitySheet::ask(page, u"洗衣液"_s, u"瓶"_s, 3, 5);
    QPointer<QuantitySheet> sheet = openSheet(page);
    QVERIFY(sheet);
    QTest::keyClicks(sheet->quantityEdit(), u"9"_s);
    if (how == u"closeScreen")
        page->closeScreen();
    else if (how == u"pop")
        QVERIFY(m_navigator->pop());
    else if (how == u"setRoot")
        m_navigator->setRoot(std::make_unique<Page>());
    else
        delete page.data();

    // An edit was pending here too, and it is dropped with the page.
    QCOMPARE(testsupport::awaitTask(std::move(asked)), std::optional<double>());
    // The wait let go of the sheet; nothing of it is left over the pages.
    QVERIFY(!sheet);
    // The push() that opened the page ends as well, with an invalid QVariant because the page gave
    // no result.
    QVERIFY(!testsupport::awaitTask(std::move(pushed)).isValid());
    // The page may be deleted a little later through the event loop, hence the polling; the sheet
    // had to be gone at once.
    QTRY_VERIFY(!page);
    // One page remains in all four ways: the original root, or the new one after setRoot().
    QCOMPARE(m_navigator->depth(), 1);
}

// With no shown page to sit on, ask() must finish by itself, since no one could ever close the
// sheet. A null page gets the same empty answer.
void TestQuantitySheet::aClosedPageGetsNoSheet() {
    Page page;
    page.resize(360, 640);
    page.show();
    page.closeScreen();
    QVERIFY(!page.isShown());
    QCOMPARE(testsupport::awaitTask(QuantitySheet::ask(&page, u"洗衣液"_s, u"瓶"_s, 3, 5)),
             std::optional<double>());
    QVERIFY(page.findChildren<QuantitySheet*>().isEmpty());
    QCOMPARE(testsupport::awaitTask(QuantitySheet::ask(nullptr, u"洗衣液"_s, u"瓶"_s, 3, 5)),
             std::optional<double>());
}

TALLYPORT_TEST(TestQuantitySheet)
#include "test_quantity_sheet.moc"

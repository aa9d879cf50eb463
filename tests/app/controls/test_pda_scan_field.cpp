/*
 * Drives a scan field on a real page inside a navigator, with a test engine behind its channels, a
 * recorder in place of sounds and a clock the tests move by hand. Codes reach the field as key
 * presses, through submit() or as camera events, and its callback collects them in m_submitted.
 * init() builds a fresh window for each test and waits for the focus; cleanup() takes the widgets
 * down before the engine they talk to. The tests cover trimming, the double-read window, the
 * camera round trip, focus recovery and deletion of the field at awkward moments.
 */
#include "await_task.h"
#include "recording_scan_feedback.h"
#include "test_engine.h"
#include "test_registry.h"

#include "controls/pda_dialogs.h"
#include "controls/pda_scan_field.h"
#include "scan/camera_scan_sheet.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/button.h"
#include "toolkit/confirm_dialog.h"
#include "toolkit/icon_button.h"
#include "toolkit/navigator.h"
#include "toolkit/page.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// One scan step: what the scanner (or a hand) types before Enter, and how long
// after the previous step it comes.
struct Scan {
    QString typed;
    // Relative to the step before, so the offsets of a list add up.
    std::chrono::milliseconds after;
};
using Scans = QList<Scan>;
// Gives the step list a metatype, which a QTest data column needs to store and fetch it.
Q_DECLARE_METATYPE(Scans)

class TestPdaScanField : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void showsItselfAsDescribed();
    void enterSubmitsTrimmedCodesOnceAndSuppressesDoubleReads_data();
    void enterSubmitsTrimmedCodesOnceAndSuppressesDoubleReads();
    void aWedgeScannerBurstLosesAndMergesNothing();
    void aCameraResultIsSubmittedLikeTypedText();
    void clearButtonShowsWithTextAndEmptiesTheField();
    void cameraButtonOpensTheCameraAndSubmitsItsCode_data();
    void cameraButtonOpensTheCameraAndSubmitsItsCode();
    void aFieldGoneWhileTheCameraIsOpenIsLeftAlone();
    void takesTheFocusBackAfterASheetCloses_data();
    void takesTheFocusBackAfterASheetCloses();
    void takesTheFocusBackFromAButtonOnItsPage();
    void aCodeTypedIntoAnOpenQuestionGivesTheAlert();
    void aScreenThatClosesOnACodeDoesNotCrashTheField();

private:
    void scan(const QString& typed);
    // Presses the camera button and waits until the camera page runs.
    CameraScanSheet* openCamera();
    void detect(const QString& rawValue);

    // Must outlive m_navigator, because the field on its page is built with this engine's
    // messenger.
    std::unique_ptr<testsupport::TestEngine> m_engine;
    std::unique_ptr<Navigator> m_navigator;
    // This pointer and the two below do not own anything: the widgets belong to the navigator's
    // tree and are valid from init() until cleanup().
    Page* m_page = nullptr;
    PdaScanField* m_field = nullptr;
    QPushButton* m_other = nullptr;
    QStringList m_submitted;
    // Handed to the field by address; as a member of the test object it outlives every field that
    // init() creates.
    testsupport::RecordingScanFeedback m_feedback;
    // The field's idea of the present. It moves when a test adds to it, so the window checks need
    // no real waiting.
    std::chrono::steady_clock::time_point m_now;
};

void TestPdaScanField::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
}

void TestPdaScanField::init() {
    m_submitted.clear();
    // One hour past the clock's epoch, so that a last-read time left at its default value could
    // not fall inside the 800 ms window of the first scan.
    m_now = std::chrono::steady_clock::time_point(1h);
    m_engine = std::make_unique<testsupport::TestEngine>();
    m_navigator = std::make_unique<Navigator>();
    m_navigator->resize(360, 640);
    auto page = std::make_unique<Page>();
    page->setTitle(u"拣货"_s);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    m_field = new PdaScanField(
        m_engine->messenger(), [this](const QString& code) { m_submitted << code; },
        u"扫描货品条码 / 箱码"_s);
    // The lambda reads m_now at each call, so later changes to it reach the field without setting
    // the clock again.
    m_field->setClock([this] { return m_now; });
    m_feedback.played.clear();
    m_field->setFeedback(&m_feedback);
    m_other = new QPushButton(u"完成拣货"_s);
    column->addWidget(m_field);
    column->addWidget(m_other);
    column->addStretch(1);
    page->setBody(body);
    // Taken before the move below, which leaves the unique_ptr empty.
    m_page = page.get();
    m_navigator->setRoot(std::move(page));
    m_navigator->show();
    m_navigator->activateWindow();
    // Qt gives keyboard focus to widgets of the active window, so the focus checks in the tests
    // depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(m_navigator.get()));
    QTRY_VERIFY(m_field->edit()->hasFocus());
}

void TestPdaScanField::cleanup() {
    // Lets outstanding channel messages finish while the widgets still exist. The second drain
    // takes care of whatever their destruction sent, and has to come before the engine goes.
    testsupport::drainChannels(m_engine->messenger());
    m_navigator.reset();
    testsupport::drainChannels(m_engine->messenger());
    m_engine.reset();
}

// Sends the keys to the field's own editor, whatever holds the focus; a test about keys landing
// elsewhere must not use this.
void TestPdaScanField::scan(const QString& typed) {
    QTest::keyClicks(m_field->edit(), typed);
    QTest::keyClick(m_field->edit(), Qt::Key_Return);
}

CameraScanSheet* TestPdaScanField::openCamera() {
    QTest::mouseClick(m_field->findChild<ErpButton*>(u"cameraButton"_s), Qt::LeftButton);
    // Null when the click did not bring up the camera page, so callers wrap the call in QVERIFY.
    auto* sheet = qobject_cast<CameraScanSheet*>(m_navigator->top());
    if (sheet)
        testsupport::drainChannels(m_engine->messenger());
    return sheet;
}

// Plays the camera's part by sending one detection event with a single barcode. The format is
// ean13 for every value, even for "A-01" or blanks.
void TestPdaScanField::detect(const QString& rawValue) {
    const QVariantList barcodes{QVariantMap{{u"rawValue"_s, rawValue}, {u"format"_s, u"ean13"_s}}};
    m_engine->cameraScanner().sendEvent(QVariantMap{{u"event"_s, u"detection"_s}, {u"barcodes"_s, barcodes}});
}

void TestPdaScanField::showsItselfAsDescribed() {
    QLineEdit* edit = m_field->findChild<QLineEdit*>(u"scanEdit"_s);
    // The object name and the accessor must lead to the same editor, since the tests use edit()
    // throughout.
    QCOMPARE(edit, m_field->edit());
    QCOMPARE(edit->placeholderText(), u"扫描货品条码 / 箱码"_s);
    QCOMPARE(edit->accessibleName(), u"扫描货品条码 / 箱码"_s);
    QCOMPARE(edit->height(), 56);
    auto* clear = m_field->findChild<IconButton*>(u"clearButton"_s);
    QVERIFY(clear);
    QVERIFY(!clear->accessibleName().isEmpty());
    auto* camera = m_field->findChild<ErpButton*>(u"cameraButton"_s);
    QVERIFY(camera);
    QCOMPARE(camera->accessibleName(), u"相机扫码"_s);
    QCOMPARE(camera->size(), QSize(56, 56));
    // QRect::right() is left + width - 1, hence the extra 1: an editor at 0 that is 200 wide has
    // right() 199, and a button at 210 gives 210 - 199 - 1 = 10.
    QCOMPARE(camera->geometry().left() - edit->geometry().right() - 1, 10);
}

void TestPdaScanField::enterSubmitsTrimmedCodesOnceAndSuppressesDoubleReads_data() {
    QTest::addColumn<Scans>("scans");
    QTest::addColumn<QStringList>("expected");
    const QString ean = u"6901234567890"_s;
    QTest::newRow("surrounding spaces are trimmed")
        << Scans{{u" ABC123 "_s, 0ms}} << QStringList{u"ABC123"_s};
    QTest::newRow("Enter on an empty field") << Scans{{QString(), 0ms}} << QStringList();
    QTest::newRow("Enter on spaces only") << Scans{{u"   "_s, 0ms}} << QStringList();
    QTest::newRow("double read within 500 ms") << Scans{{ean, 0ms}, {ean, 500ms}} << QStringList{ean};
    // With the next row this pins the edge of the window: 799 ms is still a double read, 800 ms is
    // a new one.
    QTest::newRow("double read just inside the window")
        << Scans{{ean, 0ms}, {ean, 799ms}} << QStringList{ean};
    QTest::newRow("same code once the window has passed")
        << Scans{{ean, 0ms}, {ean, 800ms}} << QStringList{ean, ean};
    QTest::newRow("same code a second later") << Scans{{ean, 0ms}, {ean, 1000ms}} << QStringList{ean, ean};
    // The comparison with the last code is made after trimming.
    QTest::newRow("spaces do not make a double read new")
        << Scans{{ean, 0ms}, {u" "_s + ean, 100ms}} << QStringList{ean};
    QTest::newRow("a different code at once")
        << Scans{{ean, 0ms}, {u"6920000000017"_s, 50ms}} << QStringList{ean, u"6920000000017"_s};
    // The second A1 comes 200 ms after the first, well inside the window, yet it counts: B2 has
    // replaced A1 as the code to compare with.
    QTest::newRow("back to the first code after another")
        << Scans{{u"A1"_s, 0ms}, {u"B2"_s, 100ms}, {u"A1"_s, 100ms}}
        << QStringList{u"A1"_s, u"B2"_s, u"A1"_s};
    // The window runs from the accepted read; a suppressed one does not extend it.
    QTest::newRow("a suppressed read does not extend the window")
        << Scans{{ean, 0ms}, {ean, 500ms}, {ean, 400ms}} << QStringList{ean, ean};
}

void TestPdaScanField::enterSubmitsTrimmedCodesOnceAndSuppressesDoubleReads() {
    QFETCH(Scans, scans);
    QFETCH(QStringList, expected);
    for (const Scan& step : scans) {
        // Gaps of 0, 500 and 400 ms put the third read 900 ms after the accepted one. It passes,
        // although the suppressed read was just 400 ms before.
        m_now += step.after;
        scan(step.typed);
        // A suppressed double read must empty the field too, or the next code would be appended to
        // it. For a blank Enter the test leaves open what remains.
        if (!step.typed.trimmed().isEmpty())
            QCOMPARE(m_field->edit()->text(), QString());
        // The focus has to stay after accepted, suppressed and blank input alike, so that the next
        // scan needs no tap.
        QVERIFY(m_field->edit()->hasFocus());
    }
    QCOMPARE(m_submitted, expected);
    // One click per code passed on; a double read or a blank Enter is silent.
    QCOMPARE(m_feedback.played, QStringList(expected.size(), u"success"_s));
}

void TestPdaScanField::aWedgeScannerBurstLosesAndMergesNothing() {
    // The number is padded to five digits, so 7 becomes 6901234500007 and no two codes are equal.
    QStringList codes;
    for (int i = 0; i < 20; ++i)
        codes << u"69012345%1"_s.arg(i, 5, 10, QLatin1Char('0'));
    // Every fifth code is read twice in a row, as a wedge scanner does; the rest follow 50 ms apart.
    for (int i = 0; i < codes.size(); ++i) {
        m_now += 50ms;
        scan(codes[i]);
        // True for 0, 5, 10 and 15: 24 reads in all, of which 20 may come through.
        if (i % 5 == 0) {
            m_now += 50ms;
            scan(codes[i]);
        }
    }
    // Comparing whole lists catches a lost, merged, repeated or reordered code.
    QCOMPARE(m_submitted, codes);
    QCOMPARE(m_field->edit()->text(), QString());
}

void TestPdaScanField::aCameraResultIsSubmittedLikeTypedText() {
    // A half-typed code that submit() must discard rather than join to the camera's.
    QTest::keyClicks(m_field->edit(), u"69"_s);
    m_field->submit(u" 6901234567890\n"_s);
    QCOMPARE(m_submitted, QStringList{u"6901234567890"_s});
    QCOMPARE(m_field->edit()->text(), QString());
    QVERIFY(m_field->edit()->hasFocus());
    // Still inside the window, so the typed repeat is dropped: both ways of entry share one
    // last-read record.
    m_now += 300ms;
    scan(u"6901234567890"_s);
    QCOMPARE(m_submitted.size(), 1);
}

void TestPdaScanField::clearButtonShowsWithTextAndEmptiesTheField() {
    auto* clear = m_field->findChild<IconButton*>(u"clearButton"_s);
    QVERIFY(!clear->isVisible());
    QTest::keyClicks(m_field->edit(), u"6901"_s);
    QVERIFY(clear->isVisible());
    // The button lies inside the editor. Its centre is mapped to the field because the editor's
    // geometry is in its parent's coordinates.
    QVERIFY(m_field->edit()->geometry().contains(clear->mapTo(m_field, clear->rect().center())));
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(m_field->edit()->text(), QString());
    QVERIFY(!clear->isVisible());
    QVERIFY(m_field->edit()->hasFocus());
    // Clearing must not pass on the text it removes.
    QVERIFY(m_submitted.isEmpty());
}

void TestPdaScanField::cameraButtonOpensTheCameraAndSubmitsItsCode_data() {
    QTest::addColumn<QString>("typedBefore");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("a code, trimmed like a typed one")
        << QString() << u" 6901234567890\n"_s << QStringList{u"6901234567890"_s};
    // A null string stands for leaving by the back action; the blank code in the next row is a
    // real detection and must be told apart from it.
    QTest::newRow("nothing: the back action") << QString() << QString() << QStringList();
    QTest::newRow("a code of spaces only") << QString() << u"   "_s << QStringList();
    // A camera read of the code the wedge scanner has just typed is the same double read.
    QTest::newRow("a double read of the code just typed") << u"A-01"_s << u"A-01"_s << QStringList{u"A-01"_s};
    QTest::newRow("another code after a typed one")
        << u"A-01"_s << u"B-02"_s << QStringList{u"A-01"_s, u"B-02"_s};
}

void TestPdaScanField::cameraButtonOpensTheCameraAndSubmitsItsCode() {
    QFETCH(QString, typedBefore);
    QFETCH(QString, read);
    QFETCH(QStringList, expected);
    // The clock stands still for this whole test, so the typed and the camera read fall into the
    // same window.
    if (!typedBefore.isEmpty())
        scan(typedBefore);
    QVERIFY(openCamera());
    QVERIFY(!m_field->isVisible());
    // isNull(), not isEmpty(): only the row without a detection takes the back action.
    if (read.isNull())
        m_navigator->back();
    else
        detect(read);
    // The camera page closes asynchronously, so its disappearance is awaited, not assumed.
    QTRY_COMPARE(m_navigator->top(), m_page);
    // The field hears the result only once its wait for the page resumes, after the page is gone.
    testsupport::drainChannels(m_engine->messenger());
    QCOMPARE(m_submitted, expected);
    QTRY_VERIFY(m_field->edit()->hasFocus());
    QCOMPARE(m_field->edit()->text(), QString());
}

void TestPdaScanField::aFieldGoneWhileTheCameraIsOpenIsLeftAlone() {
    QVERIFY(openCamera());
    // The camera's result is still pending here. Deleting a child widget also removes it from its
    // parent, so the page will not delete it again.
    delete m_field;
    m_field = nullptr;
    detect(u"6901234567890"_s);
    QTRY_COMPARE(m_navigator->top(), m_page);
    // Gives the pending wait its chance to resume; without this the empty list below would prove
    // little.
    testsupport::drainChannels(m_engine->messenger());
    QVERIFY(m_submitted.isEmpty());
}

void TestPdaScanField::takesTheFocusBackAfterASheetCloses_data() {
    QTest::addColumn<bool>("fieldHadFocus");
    QTest::newRow("opened while the field held the focus") << true;
    // The sheet hands the focus back to the button it took it from; the field must still win it.
    QTest::newRow("opened while a button held the focus") << false;
}

void TestPdaScanField::takesTheFocusBackAfterASheetCloses() {
    QFETCH(bool, fieldHadFocus);
    // The other row needs no step here, as init() ends with the field focused.
    if (!fieldHadFocus)
        m_other->setFocus(Qt::OtherFocusReason);
    // The dialog is open as soon as the call returns its task, which the next lines check. The
    // answer is awaited after the click on cancel.
    auto asked = pdaConfirm(m_field, u"完成拣货"_s, u"确认完成拣货？"_s, u"完成"_s);
    auto* dialog = m_page->findChild<ConfirmDialog*>();
    QVERIFY(dialog && dialog->isOpen());
    QVERIFY(!m_field->edit()->hasFocus());
    // The field waits out its refocus delay with the dialog open and leaves the dialog's focus alone.
    QTest::qWait(800);
    // Any widget inside the dialog will do; what matters is that the field did not pull the focus
    // out of it.
    QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
    QTest::mouseClick(dialog->findChild<ErpButton*>(u"cancelButton"_s), Qt::LeftButton);
    QCOMPARE(testsupport::awaitTask(std::move(asked)), false);
    QTRY_VERIFY(m_field->edit()->hasFocus());
}

void TestPdaScanField::takesTheFocusBackFromAButtonOnItsPage() {
    QTest::keyClicks(m_field->edit(), u"690"_s);
    m_other->setFocus(Qt::OtherFocusReason);
    // The field does not grab the focus back at once but after a delay, hence the retrying check
    // that follows.
    QVERIFY(!m_field->edit()->hasFocus());
    QTRY_VERIFY(m_field->edit()->hasFocus());
    // The caret goes to the end without a selection, so the next key extends the code.
    QCOMPARE(m_field->edit()->cursorPosition(), 3);
    QVERIFY(!m_field->edit()->hasSelectedText());
    // These ten digits complete the 690 typed before the focus moved.
    scan(u"1234567890"_s);
    QCOMPARE(m_submitted, QStringList{u"6901234567890"_s});
}

// Regression: with a question open, the scanner typed into its button and the
// code vanished in silence. It is not taken (the question still waits for its
// answer), and the alert tells the clerk to scan it again.
void TestPdaScanField::aCodeTypedIntoAnOpenQuestionGivesTheAlert() {
    auto asked = pdaConfirm(m_field, u"完成拣货"_s, u"确认完成拣货？"_s, u"完成"_s);
    auto* dialog = m_page->findChild<ConfirmDialog*>();
    QVERIFY(dialog && dialog->isOpen());
    // A scanner types into whatever has the focus, so the keys go here and not through scan().
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(dialog->isAncestorOf(focus));

    QTest::keyClicks(focus, u"6901234567890"_s);
    QTest::keyClick(focus, Qt::Key_Return);
    // The closing Enter of a scan must not press the focused button and answer the question by
    // accident.
    QVERIFY(dialog->isOpen());
    // One alert for the whole code, not one per key.
    QCOMPARE(m_feedback.played, QStringList{u"error"_s});
    QVERIFY(m_submitted.isEmpty());

    // The clerk's own keys still work on the question.
    QTest::keyClick(focus, Qt::Key_Escape);
    QCOMPARE(testsupport::awaitTask(std::move(asked)), false);
}

// Regression: a screen that closes when a code arrives deletes the field inside the callback.
void TestPdaScanField::aScreenThatClosesOnACodeDoesNotCrashTheField() {
    // QPointer turns null when the field is deleted, which the callback and the check at the end
    // rely on. The lambda captures it by reference because it is not yet assigned while the
    // constructor runs.
    QPointer<PdaScanField> field = new PdaScanField(
        m_engine->messenger(),
        [&](const QString& code) {
            // Stored before the delete, since the code is a reference that need not outlive the
            // field.
            m_submitted << code;
            delete field.data();
        },
        u"扫描库位条码"_s, m_page->body());
    m_page->body()->layout()->addWidget(field);
    field->show();
    // The field dies inside this call, so submit() must not touch its members once the callback
    // has returned.
    field->submit(u"A-01-02"_s);
    QVERIFY(field.isNull());
    QCOMPARE(m_submitted, QStringList{u"A-01-02"_s});
}

TALLYPORT_TEST(TestPdaScanField)
#include "test_pda_scan_field.moc"

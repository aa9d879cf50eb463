/*
 * Tests the receipt detail page as a clerk uses it, with clicks, key presses and scans on real
 * widgets. A scripted HTTP server supplies receipt 5, and the fixture pushes the page above a
 * plain one so that going back has somewhere to lead. The page loads asynchronously, so each test
 * waits for loaded() before touching it, then answers the dialogs that appear on the navigator's
 * top page. To act out a lost network, the shared API client is pointed at a dead address after
 * loading.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "controls/pda_scan_field.h"
#include "screens/receiving/receipt_detail_screen.h"
#include "screens/receiving/receipt_field_box.h"
#include "screens/receiving/receipt_header_card.h"
#include "screens/receiving/receipt_line_card.h"
#include "toolkit/button.h"
#include "toolkit/confirm_dialog.h"
#include "toolkit/icon_button.h"
#include "toolkit/navigator.h"
#include "toolkit/number_edit.h"
#include "toolkit/quantity_dialog.h"
#include "toolkit/text_prompt_dialog.h"
#include "util/fire_and_forget.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
QByteArray detailJson(const QByteArray& status) {
    return R"({"data":{"id":5,"receipt_no":"YS20250307-0002","status":")" + status +
           R"(","total_amount":88,"supplier_name":"浙江丰联","items":[
        {"id":11,"product_id":1,"product":{"name":"可乐","unit":"瓶","barcode":"6901000000011"},
         "expected_qty":10,"received_qty":null,"expiry_date":"2000-01-02"},
        {"id":12,"product_id":2,"product":null,"expected_qty":5,"received_qty":5,"batch_no":"B1"}]}})";
}

// A base class because bases are built in order: the server has to exist before
// ScreenScopeFixture, whose constructor is given its address. As an ordinary member it would be
// created too late.
struct ServerHolder {
    ScriptedHttpServer server;
};

// The detail page on a handheld-sized stack, above a plain page it returns to.
struct PageFixture : ServerHolder, ScreenScopeFixture {
    explicit PageFixture(const QByteArray& status)
        : ScreenScopeFixture(server.url(u"/api"_s)) {
        // Scripted before the page is created, since loading would otherwise find no answer.
        server.script("GET", "/api/pda/receipts/5", ScriptedAnswer::json(200, detailJson(status)));
        navigator.setRoot(std::make_unique<Page>());
        navigator.resize(360, 720);
        navigator.show();
        auto page = std::make_unique<ReceiptDetailScreen>(scope, 5);
        screen = page.get();
        // The push is started without waiting for its task, so the constructor returns before the
        // receipt has arrived.
        fireAndForget(navigator.push(std::move(page)));
    }
    // Both conditions are needed: a load that failed also stops loading, but leaves no receipt.
    bool loaded() const { return !screen->state().loading() && screen->state().receipt().has_value(); }
    // Waits for a dialog of the given type that is open, passing over closed ones still in the
    // tree. Gives null when the wait runs out, so callers verify the pointer before use.
    template <typename T> T* openDialog() const {
        T* open = nullptr;
        const bool found = QTest::qWaitFor([&] {
            for (T* dialog : navigator.top()->findChildren<T*>())
                if (dialog->isOpen())
                    open = dialog;
            return open != nullptr;
        });
        return found ? open : nullptr;
    }

    Navigator navigator;
    // Owned by the navigator, so it must not be used after the page has been popped.
    ReceiptDetailScreen* screen = nullptr;
};
} // namespace

// Covers what only the widgets can show: visibility, focus, dialogs and navigation.
class TestReceiptDetailScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void thePageFollowsTheStatus_data();
    void thePageFollowsTheStatus();
    void aCompletionWithoutNetworkShowsTheBanner();
    void aScanOpensItsLineAndBackAsksBeforeDroppingIt();
    void theScannerTypesIntoAnOpenBatchQuestion();
};

// Receiving and draft receipts can be edited; completed and rejected ones are for reading only.
void TestReceiptDetailScreen::thePageFollowsTheStatus_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("editable");
    QTest::newRow("receiving") << QByteArray("receiving") << true;
    QTest::newRow("draft") << QByteArray("draft") << true;
    QTest::newRow("completed") << QByteArray("completed") << false;
    QTest::newRow("rejected") << QByteArray("rejected") << false;
}

void TestReceiptDetailScreen::thePageFollowsTheStatus() {
    QFETCH(QByteArray, status);
    QFETCH(bool, editable);
    PageFixture f(status);
    QTRY_VERIFY(f.loaded());

    QCOMPARE(f.screen->accessibleName(), u"YS20250307-0002"_s);
    QVERIFY(f.screen->findChild<ReceiptHeaderCard*>()->isVisibleTo(f.screen));
    const auto& cards = f.screen->cards();
    QCOMPARE(cards.size(), std::size_t(2));
    // Without a product the title falls back to the product id, 2, and not to the line id, 12.
    QCOMPARE(cards[1]->accessibleName(), u"商品#2"_s);
    QCOMPARE(cards[0]->batchBox()->value(), u"未填写"_s);
    QCOMPARE(cards[0]->expiryBox()->value(), u"2000-01-02"_s);
    QVERIFY(cards[0]->expiredTag()->isVisibleTo(f.screen));
    // The expiry date lies in 2000, so the line counts as expired whatever day the test runs.
    QCOMPARE(cards[0]->expiryBox()->look(), ReceiptFieldBox::Look::alert);
    QVERIFY(!cards[1]->expiredTag()->isVisibleTo(f.screen));
    QCOMPARE(cards[1]->batchBox()->value(), u"B1"_s);
    // The received quantity follows the receipt's status, while the expected one is fixed in every
    // status.
    QCOMPARE(cards[0]->receivedBox()->isEditable(), editable);
    QVERIFY(!cards[0]->expectedBox()->isEditable());
    QVERIFY(!f.screen->findChild<QWidget*>(u"offlineBanner"_s)->isVisibleTo(f.screen));
    QCOMPARE(f.screen->bottomBar()->isVisibleTo(f.screen), editable);
    QCOMPARE(f.screen->findChild<IconButton*>(u"rejectAction"_s)->isVisibleTo(f.screen), editable);

    // A read-only field does not react to a tap.
    QTest::mouseClick(cards[0]->receivedBox(), Qt::LeftButton);
    // Looked up without waiting: an editable field must have its dialog open when the click
    // returns. For a read-only field the pointer may be null, which the comparison treats as not
    // open.
    auto* question = f.navigator.top()->findChild<QuantityDialog*>();
    QCOMPARE(question && question->isOpen(), editable);
}

void TestReceiptDetailScreen::aCompletionWithoutNetworkShowsTheBanner() {
    PageFixture f("receiving");
    QTRY_VERIFY(f.loaded());
    auto* save = f.screen->findChild<ErpButton*>(u"saveButton"_s);
    auto* complete = f.screen->findChild<ErpButton*>(u"completeButton"_s);
    QVERIFY(!save->isEnabled()); // nothing to save yet
    QVERIFY(complete->isEnabled());

    // Changed only after loading, so the page holds a receipt but the completion cannot be sent.
    f.api.setBaseUrl(u"http://127.0.0.1:9/api"_s);
    QTest::mouseClick(complete, Qt::LeftButton);
    ConfirmDialog* question = f.openDialog<ConfirmDialog>();
    QVERIFY(question);
    QTest::mouseClick(question->confirmButton(), Qt::LeftButton);
    auto* banner = f.screen->findChild<QWidget*>(u"offlineBanner"_s);
    // The banner appears only when the attempt to connect has failed, so this wait is longer than
    // the default five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(banner->isVisibleTo(f.screen), 20000);
    QCOMPARE(banner->accessibleName(), u"已离线保存，尚未入库"_s);
    // The service has not confirmed anything yet, so the receipt keeps its status and its action
    // bar.
    QVERIFY(f.screen->bottomBar()->isVisibleTo(f.screen));
    QCOMPARE(f.stores->offlineQueue().pendingCount(), 1);
}

void TestReceiptDetailScreen::aScanOpensItsLineAndBackAsksBeforeDroppingIt() {
    PageFixture f("receiving");
    QTRY_VERIFY(f.loaded());

    // This is the barcode of the first line, so that card must flash and its quantity question
    // open.
    f.screen->scanField()->submit(u"6901000000011"_s);
    QVERIFY(f.screen->cards()[0]->isFlashing());
    QuantityDialog* quantity = f.openDialog<QuantityDialog>();
    QVERIFY(quantity);
    quantity->edit()->setText(u"3"_s);
    QTest::mouseClick(quantity->confirmButton(), Qt::LeftButton);
    QTRY_COMPARE(f.screen->cards()[0]->receivedBox()->value(), u"3 瓶"_s);
    // The entered quantity is an unsaved edit, which is what enables saving and makes leaving ask
    // first.
    QVERIFY(f.screen->findChild<ErpButton*>(u"saveButton"_s)->isEnabled());

    // Back keeps the page when the clerk goes on editing…
    QVERIFY(f.navigator.back());
    ConfirmDialog* question = f.openDialog<ConfirmDialog>();
    QVERIFY(question);
    // The guarded pointer turns null when the dialog is deleted. Waiting for that keeps the second
    // openDialog() from returning the question that was just answered.
    const QPointer<ConfirmDialog> asked(question);
    QTest::mouseClick(question->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!asked); // the question has been answered
    QCOMPARE(f.navigator.top(), f.screen);

    // …and closes it once the clerk lets the edits go.
    QVERIFY(f.navigator.back());
    question = f.openDialog<ConfirmDialog>();
    QVERIFY(question);
    QTest::mouseClick(question->confirmButton(), Qt::LeftButton);
    // The depth falls from 2 to 1: the detail page is gone and the plain page is left.
    QTRY_COMPARE(f.navigator.depth(), 1);
}

// A batch label scanned while the batch question is open is the batch, not a
// product code for the scan field.
void TestReceiptDetailScreen::theScannerTypesIntoAnOpenBatchQuestion() {
    PageFixture f("receiving");
    // Qt reports a focus widget only for an active window, so without this wait the lookup below
    // could give null.
    QVERIFY(QTest::qWaitForWindowActive(&f.navigator));
    QTRY_VERIFY(f.loaded());

    QTest::mouseClick(f.screen->cards()[0]->batchBox(), Qt::LeftButton);
    auto* question = f.openDialog<TextPromptDialog>();
    QVERIFY(question);
    // The keys go to whatever holds the focus, as a scanner acting as a keyboard would send them;
    // the question must have taken the focus by itself.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus && question->isAncestorOf(focus));
    QTest::keyClicks(focus, u"P20250301-01"_s);
    QTest::keyClick(focus, Qt::Key_Return);
    QTRY_COMPARE(f.screen->cards()[0]->batchBox()->value(), u"P20250301-01"_s);
    QVERIFY(f.screen->scanField()->edit()->text().isEmpty());
    // A handled product code plays a sound, so silence shows that the label was not treated as a
    // scan.
    QVERIFY(f.feedback.played.isEmpty());
}

TALLYPORT_TEST(TestReceiptDetailScreen)
#include "test_receipt_detail_screen.moc"

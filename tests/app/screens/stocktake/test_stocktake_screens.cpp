/*
 * Drives the stocktake screens as a clerk would, with key presses and clicks on a 360 by 640
 * navigator, and checks what is then visible, focused and played. The scan screen tests run
 * against a development server process with a count already started, while the task list tests
 * script HTTP answers and so can choose failures and delays. Storage and network answer through
 * the event loop, so results are polled with the QTRY macros instead of being read at once.
 * Requests still in flight have to end before the fixture's client goes, which is why the
 * destructor and some tests wait for loading to finish.
 */
#include "open_count.h"
#include "task_list_fixture.h"
#include "test_registry.h"

#include "components/data_display.h"
#include "components/feedback.h"
#include "modules/common/module_list_controller.h"
#include "modules/common/module_list_scaffold.h"
#include "screens/stocktake/big_action_button.h"
#include "screens/stocktake/count_task_delegate.h"
#include "screens/stocktake/quantity_sheet.h"
#include "screens/stocktake/recent_scan_row.h"
#include "screens/stocktake/scan_screen.h"
#include "screens/stocktake/task_list_screen.h"
#include "screens/stocktake/task_list_screen_state.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/app_bar.h"
#include "toolkit/async_list_view.h"
#include "toolkit/button.h"
#include "toolkit/confirm_dialog.h"
#include "toolkit/navigator.h"
#include "toolkit/number_edit.h"
#include "util/fire_and_forget.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
// A screen of the stocktake on a handheld-sized stack over the root's stores.
struct ScreenFixture : TaskListFixture {
    explicit ScreenFixture(const QString& baseUrl)
        : TaskListFixture(baseUrl) {}
    // The navigator is null when show() never ran, and the cast gives null when the bottom page is
    // not a task list, so other tests skip the wait. A wait longer than 10 seconds ends in a
    // warning and does not fail the test.
    ~ScreenFixture() {
        // A list reloads when it comes back on top: let that answer arrive
        // before the client goes, so no request is left hanging.
        if (auto* list = navigator ? qobject_cast<TaskListScreen*>(navigator->pageAt(0)) : nullptr)
            if (!QTest::qWaitFor([list] { return !list->state().tasks().loading(); }, 10000))
                qWarning("the task list was still loading at the end of the test");
        // The pages go while the base fixture they were built over is still whole; its members are
        // destroyed only after this body.
        navigator.reset();
    }

    // Returns once the window is exposed, since focus and clicks depend on that. A failing QVERIFY
    // returns from this helper only, so the calling test is marked as failed but runs on.
    void show(std::unique_ptr<Page> page) {
        navigator = std::make_unique<Navigator>();
        navigator->setRoot(std::move(page));
        navigator->resize(360, 640);
        navigator->show();
        QVERIFY(QTest::qWaitForWindowExposed(navigator.get()));
    }
    // Searches the top page only, so a name that was found before a push can give null after it.
    // Widgets of a page further down have to be looked up from the navigator itself.
    template <typename T = QWidget> T* find(const QString& name) const {
        return navigator->top()->findChild<T*>(name);
    }
    // Hidden row widgets are left out, so the size is the number of rows a clerk would see. The
    // tests read the result as newest first.
    QList<RecentScanRow*> rows() const {
        QList<RecentScanRow*> visible;
        for (RecentScanRow* row : navigator->top()->findChildren<RecentScanRow*>())
            if (row->isVisibleTo(navigator.get()))
                visible << row;
        return visible;
    }

    // Stays null until show() is called.
    std::unique_ptr<Navigator> navigator;
};

// The first pending open count of the development service, started.
void startOpenCount(ScreenFixture& f) {
    // Signing in comes first because starting the count uses the same client. If it fails, QVERIFY
    // returns before anything is started.
    QVERIFY(testsupport::signInToDevServer(f.api));
    startPendingOpenCount(f.api, f.stores->stocktake());
}

// Takes the codes from the local database, so a count has to be started before this is called.
// Products without a barcode are skipped, and ordering by id makes repeated calls agree. The list
// is shorter than count when the table holds fewer such products.
QStringList listedBarcodes(ScreenFixture& f, int count) {
    platform::SqliteClient client(f.engine.messenger());
    auto db = std::move(awaitTask(client.open(u"countwell.db"_s)).value());
    QStringList codes;
    const auto rows = awaitTask(
        db->query(u"SELECT barcode FROM products WHERE barcode <> '' ORDER BY id LIMIT ?"_s, {count}));
    for (const QVariantList& row : rows.value().rows())
        codes << row.at(0).toString();
    return codes;
}
// A base class and not a member of CountFixture: bases are constructed from left to right, so the
// server runs before ScreenFixture is given its URL. They are destroyed in reverse, so the server
// also outlives the client.
struct DevServerHolder {
    testsupport::DevServerProcess devserver;
};

// The screens over a real erp-devserver, signed in, its pending open count started.
struct CountFixture : DevServerHolder, ScreenFixture {
    CountFixture()
        : ScreenFixture(devserver.baseUrl()) {
        // qFatal ends the whole test program, with the server's output as the reason, because no
        // step after this could work.
        if (!devserver.isRunning())
            qFatal("erp-devserver did not start: %s", qPrintable(devserver.output()));
        startOpenCount(*this);
    }
};
} // namespace

// Each test builds its own fixture, while the theme and the animation switch are set once for all
// of them in initTestCase().
class TestStocktakeScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void aWedgeScannerIsCountedAtEveryPull();
    void aRowTappedOpensTheQuantitySheet();
    void theScannerKeepsTypingIntoTheScanInput();
    void aCodeScannedIntoAnOpenQuestionIsCountedAfterIt();
    void leavingWhileAScanIsStoredLosesNoAcknowledgedScan();
    void theTaskListDrawsItsTasksAndStartsOne();
    void theTaskListSaysWhyItIsEmpty_data();
    void theTaskListSaysWhyItIsEmpty();
    void theMoreMenuOpensTheListModules();
    void serviceTextIsShownAsWritten();
};

void TestStocktakeScreens::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    // Clicks are aimed at the current position of a widget, so nothing should still be moving when
    // they land.
    Animations::setEnabled(false);
}

// Twenty scans alternate between two codes. This tells the two totals apart: the submit label and
// scannedCount show 2 products, scannedQty shows 20 pieces.
void TestStocktakeScreens::aWedgeScannerIsCountedAtEveryPull() {
    CountFixture f;
    f.show(std::make_unique<ScanScreen>(f.scope));
    auto* edit = f.find<QLineEdit>(u"scanEdit"_s);
    auto* submit = f.find<ErpButton>(u"submitButton"_s);
    QTRY_VERIFY(edit->hasFocus());
    QVERIFY(!submit->isEnabled());
    QCOMPARE(submit->label(), u"提交盘点（0 项）"_s);
    QVERIFY(f.find(u"waitingForScans"_s)->isVisibleTo(f.navigator.get()));

    // Keys then Enter, the next code at once: a scanner faster than the store.
    const QStringList codes = listedBarcodes(f, 2);
    for (int i = 0; i < 20; ++i) {
        QTest::keyClicks(edit, codes.at(i % 2));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Sounds tell how many scans were answered, rows how many were drawn. Both are awaited,
    // because the values below settle only with the last scan.
    QTRY_COMPARE(f.feedback.played.size(), 20);
    QTRY_COMPARE(f.rows().size(), 20);
    QVERIFY(!f.feedback.played.contains(u"error"_s));
    // A row shows the running count of its product at that scan. The newest row belongs to the
    // second code, scanned in 10 of the 20 rounds.
    QCOMPARE(f.rows().first()->countText(), u"10"_s);
    QVERIFY(edit->text().isEmpty());
    QVERIFY(edit->hasFocus());
    QVERIFY(submit->isEnabled());
    QCOMPARE(submit->label(), u"提交盘点（2 项）"_s);
    QCOMPARE(f.find<QLabel>(u"scannedCount"_s)->text(), u"2"_s);
    QCOMPARE(f.find<QLabel>(u"scannedQty"_s)->text(), u"20"_s);
    QVERIFY(!f.find(u"waitingForScans"_s)->isVisibleTo(f.navigator.get()));
    QVERIFY(!f.find(u"pendingBadge"_s)->isVisibleTo(f.navigator.get()));
}

void TestStocktakeScreens::aRowTappedOpensTheQuantitySheet() {
    CountFixture f;
    f.show(std::make_unique<ScanScreen>(f.scope));
    auto* edit = f.find<QLineEdit>(u"scanEdit"_s);
    const QStringList codes = listedBarcodes(f, 2);
    // Gives three rows, newest first: the second code with 1, the first code with 2, the first
    // code with 1.
    for (const QString& code : {codes.at(0), codes.at(0), codes.at(1)}) {
        QTest::keyClicks(edit, code);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QTRY_COMPARE(f.rows().size(), 3);

    // Row 1 is the second scan of the first code, so the sheet has to open with 2.
    QTest::mouseClick(f.rows().at(1), Qt::LeftButton);
    QuantitySheet* sheet = nullptr;
    // The sheet may not exist right after the click, so every poll looks it up again and tests the
    // pointer before using it.
    QTRY_VERIFY((sheet = f.navigator->top()->findChild<QuantitySheet*>()) && sheet->isOpen());
    QCOMPARE(sheet->quantityEdit()->text(), u"2"_s);
    // With the old text selected, the typed 7 replaces the 2 instead of being added to it.
    sheet->quantityEdit()->selectAll();
    QTest::keyClicks(sheet->quantityEdit(), u"7"_s);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);

    // The entered quantity replaces the product's total. Both rows of the first code become a
    // single row with 7 on top, and with the 1 of the other code the sum is 8.
    QTRY_COMPARE(f.rows().size(), 2);
    QCOMPARE(f.rows().first()->countText(), u"7"_s);
    QCOMPARE(f.find<QLabel>(u"scannedQty"_s)->text(), u"8"_s);
    // Back on the scan field for the next trigger pull.
    QTRY_VERIFY(edit->hasFocus());
}

void TestStocktakeScreens::theScannerKeepsTypingIntoTheScanInput() {
    // The scanner types into whatever holds the focus: after the screen's own
    // buttons and dialogs that must still be the scan input.
    CountFixture f;
    f.show(std::make_unique<ScanScreen>(f.scope));
    // focusWidget() is null as long as no window of the program is active.
    f.navigator->activateWindow();
    auto* edit = f.find<QLineEdit>(u"scanEdit"_s);
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    const QStringList codes = listedBarcodes(f, 2);
    // Types into whatever has the focus and not into the edit, since keys sent straight to the
    // edit would arrive even after the focus was lost.
    const auto pullTrigger = [](const QString& code) {
        QTest::keyClicks(QApplication::focusWidget(), code);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    pullTrigger(codes.at(0));
    QTRY_COMPARE(f.rows().size(), 1);

    // "提交盘点", then "再查查".
    QTest::mouseClick(f.find<ErpButton>(u"submitButton"_s), Qt::LeftButton);
    QWidget* dialog = nullptr;
    QTRY_VERIFY((dialog = f.navigator->top()->findChild<QWidget*>(u"confirmDialog"_s)) &&
                dialog->isVisible());
    // Cancelling leaves the count open, so the scan further down still has a task to go into.
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(u"cancelButton"_s), Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    // A tap on the list.
    QTest::mouseClick(f.find(u"recentList"_s), Qt::LeftButton, {}, QPoint(5, 5));
    // Compared at once and not polled: a tap must not take the focus at all, whereas the dialog
    // may give it back a moment later.
    QCOMPARE(QApplication::focusWidget(), edit);

    pullTrigger(codes.at(1));
    QTRY_COMPARE(f.rows().size(), 2);
    QCOMPARE(f.feedback.played, (QStringList{u"success"_s, u"success"_s}));
}

void TestStocktakeScreens::leavingWhileAScanIsStoredLosesNoAcknowledgedScan() {
    CountFixture f;
    // A plain page at the bottom gives back() somewhere to go. The fixture's destructor finds no
    // task list there and does not wait.
    auto root = std::make_unique<Page>();
    root->setTitle(u"盘点任务"_s);
    f.show(std::move(root));
    // The push is left to run by itself, and the depth below tells when the scan screen is on top.
    fireAndForget(f.navigator->push(std::make_unique<ScanScreen>(f.scope)));
    QTRY_COMPARE(f.navigator->depth(), 2);
    auto* edit = f.find<QLineEdit>(u"scanEdit"_s);
    const QStringList codes = listedBarcodes(f, 2);
    for (int i = 0; i < 10; ++i) {
        QTest::keyClicks(edit, codes.at(i % 2));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Back while the scans are still on their way to the disk; the page is
    // deleted (the event loop runs) before the store answers.
    QVERIFY(f.navigator->back());
    // The totals are read only after this wait and the drain, since a write still under way would
    // make the sum too small.
    QTest::qWait(300);
    testsupport::drainChannels(f.engine.messenger());
    QCOMPARE(f.navigator->depth(), 1);

    double stored = 0;
    for (const QString& code : codes)
        stored += jsonDouble(jsonAt(*awaitTask(f.stores->stocktake().findByCode(code)), "scanned_qty"));
    // A success sound promises that the scan is stored, so 6 sounds with 5 stored pieces would
    // fail. More stored than played is fine, because a scan can reach the store after the page
    // that would have played its sound is gone.
    QVERIFY(stored >= f.feedback.played.count(u"success"_s));
}

void TestStocktakeScreens::theTaskListDrawsItsTasksAndStartsOne() {
    ScriptedHttpServer server;
    // The second task has no name, no date and only a flat warehouse name, so its row has to fall
    // back to the check number and end after the warehouse.
    server.script("GET", "/api/stock-counts", ScriptedAnswer::json(200, R"({"data":[
        {"id":7,"name":"月末盘点","warehouse":{"id":3,"name":"主仓"},"created_at":"2024-05-01T08:30:00Z"},
        {"id":8,"check_no":"PD-8","warehouse_name":"门店仓"}]})"));
    ScreenFixture f(server.url(u"/api"_s));
    f.show(std::make_unique<TaskListScreen>(f.scope));
    QCOMPARE(f.navigator->top()->appBar()->title(), u"盘点机"_s);

    auto* screen = qobject_cast<TaskListScreen*>(f.navigator->top());
    QListView* rows = screen->taskList().listView();
    QTRY_VERIFY(rows->isVisibleTo(f.navigator.get()));
    QCOMPARE(rows->model()->rowCount(), 2);
    // Each row says what its card shows: name, warehouse and date.
    QCOMPARE(rows->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
             u"月末盘点  主仓  2024-05-01"_s);
    QCOMPARE(rows->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(), u"PD-8  门店仓"_s);
    QCOMPARE(f.find<QLabel>(u"taskCount"_s)->text(), u"2 个"_s);
    QVERIFY(!f.find(u"uploadBanner"_s)->isVisibleTo(f.navigator.get()));

    // A large list takes a while: the download says so instead of looking frozen.
    server.script("GET", "/api/stock-counts/7",
                  ScriptedAnswer::json(200, R"({"data":{"check":{"id":7,"items":[
                {"id":101,"product_id":1,"system_qty":10,
                 "product":{"id":1,"name":"可乐","barcode":"6901000000011"}}]}}})")
                      .after(std::chrono::milliseconds(400)));
    // The start button is clicked through the list's viewport, at the centre of the rectangle the
    // delegate works out for the first row.
    const QRect first = rows->visualRect(rows->model()->index(0, 0));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      CountTaskDelegate::startButtonRect(first).center());
    // The scripted delay of 400 ms keeps the overlay up long enough for a poll to see it.
    QTRY_VERIFY(f.find(u"downloadOverlay"_s)->isVisibleTo(f.navigator.get()));
    QTRY_COMPARE(f.navigator->depth(), 2);
    QCOMPARE(f.navigator->top()->objectName(), u"scanScreen"_s);
    QCOMPARE(f.navigator->top()->appBar()->title(), u"月末盘点"_s);
    QCOMPARE(f.navigator->top()->appBar()->subtitle(), u"主仓"_s);
    // Searched from the navigator, because find() would look in the scan screen that is now on
    // top.
    QVERIFY(!f.navigator->findChild<QWidget*>(u"downloadOverlay"_s)->isVisibleTo(f.navigator.get()));

    // Back on the list it loads again (a submitted task leaves it), and with
    // a count waiting for upload the banner offers it.
    const auto listLoads = [&server] {
        int loads = 0;
        // Each comparison adds 1 or 0. Equality on the path leaves out the download of task 7,
        // whose path is longer.
        for (const auto& request : server.requests())
            loads += request.path == "/api/stock-counts";
        return loads;
    };
    QCOMPARE(listLoads(), 1);
    QVERIFY(f.navigator->back());
    QTRY_COMPARE(f.navigator->depth(), 1);
    QTRY_COMPARE(listLoads(), 2);
    // The list is already on top, so the banner has to appear without any page change.
    f.leaveACountWaiting(server);
    QTRY_VERIFY(f.find(u"uploadBanner"_s)->isVisibleTo(f.navigator.get()));
    QCOMPARE(f.find<QLabel>(u"uploadBannerText"_s)->text(), u"有 1 条盘点记录待上传"_s);
    // The answers have to be scripted before the click sends the upload.
    RootStoresFixture::acceptUploads(server);
    QTest::mouseClick(f.find<ErpButton>(u"uploadNowButton"_s), Qt::LeftButton);
    QTRY_VERIFY(!f.find(u"uploadBanner"_s)->isVisibleTo(f.navigator.get()));
}

void TestStocktakeScreens::theTaskListSaysWhyItIsEmpty_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("view");
    QTest::newRow("no tasks") << 200 << QByteArray(R"({"data":[]})") << u"noTasks"_s;
    QTest::newRow("load failed") << 500 << QByteArray(R"({"message":"维护中"})") << u"taskLoadError"_s;
}

// An empty answer and a failed one both leave no rows, but each must show its own view. In either
// case the task count is hidden and a new count can still be started.
void TestStocktakeScreens::theTaskListSaysWhyItIsEmpty() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, view);
    ScriptedHttpServer server;
    server.script("GET", "/api/stock-counts", ScriptedAnswer::json(status, body));
    ScreenFixture f(server.url(u"/api"_s));
    f.show(std::make_unique<TaskListScreen>(f.scope));
    // The view may not have been created yet, so the pointer is tested before its visibility.
    QTRY_VERIFY(f.find(view) && f.find(view)->isVisibleTo(f.navigator.get()));
    QVERIFY(!f.find<QLabel>(u"taskCount"_s)->isVisibleTo(f.navigator.get()));
    QVERIFY(f.find<BigActionButton>(u"newTaskButton"_s)->isEnabled());
}

void TestStocktakeScreens::theMoreMenuOpensTheListModules() {
    ScriptedHttpServer server;
    ScreenFixture f(server.url(u"/api"_s));
    f.show(std::make_unique<TaskListScreen>(f.scope));
    auto* list = qobject_cast<TaskListScreen*>(f.navigator->top());
    for (const QString& title : {u"库存查询"_s, u"商品管理"_s, u"采购管理"_s}) {
        // The list loads again whenever it comes back on top, so every round waits for that load
        // before opening the menu.
        QTRY_VERIFY(!list->state().tasks().loading());
        QTest::mouseClick(f.find<QAbstractButton>(u"moreButton"_s), Qt::LeftButton);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = f.navigator->top()->findChild<QMenu*>(u"moreMenu"_s)));
        QAction* entry = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == title)
                entry = action;
        QVERIFY2(entry, qPrintable(title));
        // Triggering the action needs no position inside the popup. It does not close the menu as
        // a click would, so that is done by hand.
        entry->trigger();
        menu->close();
        QTRY_COMPARE(f.navigator->depth(), 2);
        QCOMPARE(f.navigator->top()->appBar()->title(), title);
        // Each module asks for its first page once shown; its answer is
        // awaited so that no request outlives the test's client.
        auto* module = qobject_cast<ModuleListScaffold*>(f.navigator->top());
        // The title goes into the failure message because all three modules pass through the same
        // line.
        QVERIFY2(module, qPrintable(title));
        QTRY_VERIFY(!module->listController().loading());
        QVERIFY(f.navigator->back());
        QTRY_COMPARE(f.navigator->depth(), 1);
    }
}

void TestStocktakeScreens::aCodeScannedIntoAnOpenQuestionIsCountedAfterIt() {
    // Regression: while "清单中没有这个条码" was open the scanner typed into its
    // button, and the code vanished without a sound.
    CountFixture f;
    f.show(std::make_unique<ScanScreen>(f.scope));
    auto* edit = f.find<QLineEdit>(u"scanEdit"_s);
    QTRY_VERIFY(edit->hasFocus());
    const QString listed = listedBarcodes(f, 1).first();

    QTest::keyClicks(edit, u"0000000000017"_s);
    QTest::keyClick(edit, Qt::Key_Return);
    ConfirmDialog* question = nullptr;
    QTRY_VERIFY((question = f.navigator->top()->findChild<ConfirmDialog*>()) && question->isOpen());
    // Without an active window there is no focus widget, and the keys then go to the question's
    // confirm button.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : question->confirmButton();
    QVERIFY(focus != edit);

    QTest::keyClicks(focus, listed);
    QTest::keyClick(focus, Qt::Key_Return);
    // Return on a focused button could press it. The question has to stay open, and the code is
    // held back without a row.
    QVERIFY(question->isOpen());
    QCOMPARE(f.rows().size(), 0);

    QTest::mouseClick(question->cancelButton(), Qt::LeftButton);
    QTRY_COMPARE(f.rows().size(), 1);
    QCOMPARE(f.rows().first()->countText(), u"1"_s);
    // The error belongs to the unlisted code and the success to the held one, which was counted
    // only after the question was cancelled.
    QCOMPARE(f.feedback.played, (QStringList{u"error"_s, u"success"_s}));
}

void TestStocktakeScreens::serviceTextIsShownAsWritten() {
    // Regression: labels guessed whether text was markup, so a service message
    // such as "<b>…</b><img …>" was drawn as HTML instead of as written.
    ScriptedHttpServer server;
    const QString message = u"<b>维护中</b><img src=\"http://127.0.0.1:1/x.png\">"_s;
    // Building the body with QJsonDocument escapes the quotes inside the message.
    server.script("GET", "/api/stock-counts",
                  ScriptedAnswer::json(400, QJsonDocument(QJsonObject{{u"message"_s, message}}).toJson()));
    ScreenFixture f(server.url(u"/api"_s));
    f.show(std::make_unique<TaskListScreen>(f.scope));
    QTRY_VERIFY(f.find(u"taskLoadError"_s) && f.find(u"taskLoadError"_s)->isVisibleTo(f.navigator.get()));

    bool shown = false;
    // The format is checked on every label, since QLabel's default guesses from the content and
    // would take this message for rich text. One visible label that contains the message unchanged
    // is enough for the last check.
    for (QLabel* label : f.navigator->findChildren<QLabel*>()) {
        QCOMPARE(label->textFormat(), Qt::PlainText);
        shown |= label->isVisibleTo(f.navigator.get()) && label->text().contains(message);
    }
    QVERIFY(shown);
}

TALLYPORT_TEST(TestStocktakeScreens)
#include "test_stocktake_screens.moc"

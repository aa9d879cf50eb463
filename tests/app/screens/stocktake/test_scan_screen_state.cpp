#include "scripted_screen_host.h"
#include "stocktake_fixture.h"
#include "test_registry.h"

#include "screens/stocktake/scan_screen_state.h"
#include "util/fire_and_forget.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;

namespace {
// The quantity sheet of a test: answers from a queue, nothing when empty.
struct ScriptedCountSheet : CountSheetHost {
    // Used up from the front, one per opened sheet.
    QQueue<std::optional<double>> answers;
    // One entry per opened sheet, so its size shows whether a second sheet was opened.
    QList<CountRequest> asked;
    // Runs while the sheet is "open", before it answers.
    std::function<void()> whileOpen;
    // Notes the request before anything else, so that a sheet opened from within the hook would be
    // visible in asked. With no answer queued it behaves like a cancelled sheet.
    QCoro::Task<std::optional<double>> askCount(CountRequest request) override {
        asked.append(request);
        // The hook is taken out before it runs. If it leads back into askCount(), it does not
        // start itself again.
        if (whileOpen)
            std::exchange(whileOpen, nullptr)();
        co_return answers.isEmpty() ? std::nullopt : answers.dequeue();
    }
};

// The scan screen's state over a started open count of the development service.
struct ScanFixture : StocktakeFixture {
    // The state is created after the count has been started, so it finds an open task in the store
    // from the beginning.
    ScanFixture() {
        startOpenCount();
        state = std::make_unique<ScanScreenState>(*store, host, sheet, feedback, PageFactory());
    }
    // The state works on the store, host, sheet and feedback, so it goes first, while all of them
    // still exist.
    ~ScanFixture() { state.reset(); }

    // Returns when the scan is completely handled. Tests that need overlapping scans call onCode()
    // through fireAndForget() instead.
    void scan(const QString& code) { awaitTask(state->onCode(code)); }
    // The counts in list order, newest first. Each is the product's total at the time of that row,
    // not the amount the scan added.
    QList<double> recentCounts() const {
        QList<double> counts;
        for (const auto& row : state->recent())
            counts << row.scannedQty;
        return counts;
    }

    testsupport::ScriptedScreenHost host;
    ScriptedCountSheet sheet;
    std::unique_ptr<ScanScreenState> state;
};

// A product of the service's catalogue that the task does not list: its row is
// taken out of the local list.
QString unlistOneProduct(ScanFixture& f) {
    // The last of forty, to stay clear of the codes that tests take from the front of the list.
    const QString code = f.barcodes(40).last();
    f.exec(u"DELETE FROM products WHERE barcode = ?"_s, {code});
    // The row was deleted behind the store's back, so its counters are read again; otherwise
    // totalCount() would still include the product.
    awaitTask(f.store->loadCounters());
    return code;
}
} // namespace

// Every slot builds its own ScanFixture, so counts, queued answers and recorded toasts start fresh
// each time.
class TestScanScreenState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scansOfOneProductStackUpNewestFirst();
    void theRecentListKeepsTheThirtyNewest();
    void aWedgeBurstCountsEveryPull();
    void unknownCodes_data();
    void unknownCodes();
    void aListedProductWithoutIdIsRefused();
    void settingAQuantityReplacesTheProductsRows();
    void submitting_data();
    void submitting();
    void closingTheScreenDuringTheQuestionStopsTheScan();
    void theCamerasCodeIsCountedLikeATypedOne();
    void scansWaitWhileTheCountIsHandedIn();
    void theSubmitQuestionWaitsForChangesStillBeingStored();
    void aCodeScannedDuringTheQuestionIsCountedAfterIt();
    void aLineWithoutBookQuantityShowsNoBookFigure();
    void oneQuantitySheetAndOneCameraPageAtATime();
};

void TestScanScreenState::scansOfOneProductStackUpNewestFirst() {
    ScanFixture f;
    const QString code = f.barcodes(1).first();
    const double book =
        f.rows(u"SELECT system_qty FROM products WHERE barcode = ?"_s, {code}).first().at(0).toDouble();
    QSignalSpy resets(f.state.get(), &ScanScreenState::inputReset);

    f.scan(code);
    // Spaces and a tab around the code are trimmed, so this counts for the same product.
    f.scan(u"  "_s + code + u"\t"_s);
    f.scan(code);

    // Three scans of one product leave three rows with its running total, 1, 2 and 3 from the
    // oldest up, while the store holds only the final 3.
    QCOMPARE(f.recentCounts(), (QList<double>{3, 2, 1}));
    QCOMPARE(f.state->recent().first().systemQty, std::optional<double>(book));
    QVERIFY(!f.state->recent().first().name.isEmpty());
    QCOMPARE(f.counted(code), 3.0);
    QCOMPARE(f.feedback.played, (QStringList{u"success"_s, u"success"_s, u"success"_s}));
    QCOMPARE(resets.size(), 3);
    QVERIFY(!f.state->busy());
    // Counts products, not scans.
    QCOMPARE(f.store->scannedCount(), 1);

    // Blank input is no scan at all.
    f.scan(u"   "_s);
    QCOMPARE(f.state->recent().size(), 3);
    // No row and no further sound: blank input ends before it reaches the store.
    QCOMPARE(f.feedback.played.size(), 3);
}

// With 31 different products the first one drops out, so the newest row is the last code and the
// oldest kept is the one at index 1. Dropping a row shortens the list only; the store still has
// all 31 counts.
void TestScanScreenState::theRecentListKeepsTheThirtyNewest() {
    ScanFixture f;
    const QStringList codes = f.barcodes(31);
    QCOMPARE(codes.size(), 31);
    for (const QString& code : codes)
        f.scan(code);
    QCOMPARE(f.state->recent().size(), ScanScreenState::kRecentLimit);
    const qint64 newest =
        f.rows(u"SELECT id FROM products WHERE barcode = ?"_s, {codes.last()}).first().at(0).toLongLong();
    const qint64 oldestKept =
        f.rows(u"SELECT id FROM products WHERE barcode = ?"_s, {codes.at(1)}).first().at(0).toLongLong();
    QCOMPARE(f.state->recent().first().id, newest);
    QCOMPARE(f.state->recent().last().id, oldestKept);
    QCOMPARE(f.store->scannedCount(), 31);
}

void TestScanScreenState::aWedgeBurstCountsEveryPull() {
    // A trigger scanner fires the next code while the last one is still being
    // stored: none of the twenty may be lost.
    ScanFixture f;
    const QStringList codes = f.barcodes(2);
    // Started without waiting, so the twenty calls overlap. Alternating between two codes gives
    // each product ten scans.
    for (int i = 0; i < 20; ++i)
        fireAndForget(f.state->onCode(codes.at(i % 2)));
    QTRY_COMPARE(f.feedback.played.size(), 20);
    // The last sound does not prove that the work is over, so the counts are read only once the
    // state is idle.
    QTRY_VERIFY(!f.state->busy());
    QCOMPARE(f.counted(codes.at(0)), 10.0);
    QCOMPARE(f.counted(codes.at(1)), 10.0);
    QCOMPARE(f.state->recent().size(), 20);
    // The twentieth scan is the tenth of the second code.
    QCOMPARE(f.state->recent().first().scannedQty, 10.0);
}

// Every row answers the question about a code missing from the list. An expected count of -1
// stands for a product that is still not in the local list, as opposed to 0 for one that is listed
// and not yet scanned.
void TestScanScreenState::unknownCodes_data() {
    QTest::addColumn<bool>("listedInCatalogue");
    QTest::addColumn<bool>("add");
    QTest::addColumn<double>("countedAfter");
    QTest::addColumn<QString>("toast");
    QTest::newRow("skipped") << true << false << -1.0 << QString();
    QTest::newRow("added from the catalogue") << true << true << 1.0 << u"已补录，可继续扫描"_s;
    QTest::newRow("not in the catalogue either") << false << true << -1.0 << u"云端商品库里也没有条码"_s;
}

void TestScanScreenState::unknownCodes() {
    QFETCH(bool, listedInCatalogue);
    QFETCH(bool, add);
    QFETCH(double, countedAfter);
    QFETCH(QString, toast);
    ScanFixture f;
    const QString code = listedInCatalogue ? unlistOneProduct(f) : u"0000000000017"_s;
    // Taken after the product was removed, so adding it back shows as one more.
    const int listed = f.store->totalCount();
    // Queued before the scan, because the question is asked and answered inside it.
    f.host.confirmAnswers.append(add);

    f.scan(code);

    QCOMPARE(f.host.confirms.size(), 1);
    QCOMPARE(f.host.confirms.first().title, u"清单中没有这个条码"_s);
    QVERIFY(f.host.confirms.first().message.startsWith(u"条码："_s + code +
                                                       u"\n\n这件商品不属于当前盘点单的明细。"_s));
    QCOMPARE(f.host.confirms.first().confirmLabel, u"从云端补录"_s);
    QCOMPARE(f.host.confirms.first().cancelLabel, u"跳过"_s);
    // The alert sounds for the unknown code itself, whatever the answer turns out to be.
    QCOMPARE(f.feedback.played.first(), u"error"_s);
    QCOMPARE(f.counted(code), countedAfter);
    QVERIFY(f.host.lastToast().startsWith(toast));
    // Added from the catalogue, the product is also counted by the same scan: the success sound
    // follows the alert, and the count is 1 without a second pull.
    if (countedAfter > 0) {
        QCOMPARE(f.feedback.played, (QStringList{u"error"_s, u"success"_s}));
        QCOMPARE(f.recentCounts(), QList<double>{1});
        QCOMPARE(f.store->totalCount(), listed + 1);
    } else {
        QVERIFY(f.state->recent().isEmpty());
        QCOMPARE(f.store->scannedCount(), 0);
    }
    QVERIFY(!f.state->busy());
}

// The barcode is in the list, so the question about adding it does not appear. With an id of 0 the
// scan is refused with a toast and the alert, and the count stays at 0.
void TestScanScreenState::aListedProductWithoutIdIsRefused() {
    ScanFixture f;
    const QString code = f.barcodes(1).first();
    f.exec(u"UPDATE products SET id = 0 WHERE barcode = ?"_s, {code});
    f.scan(code);
    QCOMPARE(f.host.lastToast(), u"商品数据异常，请重新下载盘点任务"_s);
    QCOMPARE(f.feedback.played, QStringList{u"error"_s});
    QVERIFY(f.state->recent().isEmpty());
    QCOMPARE(f.counted(code), 0.0);
    QVERIFY(f.host.confirms.isEmpty());
}

// Scanning A, A, B gives the rows B 1, A 2, A 1. Setting A to 7 from its older row removes both A
// rows and puts one new row on top: A 7, B 1. Setting B, then at index 1, to 0 gives B 0, A 7.
void TestScanScreenState::settingAQuantityReplacesTheProductsRows() {
    ScanFixture f;
    const QStringList codes = f.barcodes(2);
    f.scan(codes.at(0));
    f.scan(codes.at(0));
    f.scan(codes.at(1));

    // Cancelled: nothing changes.
    awaitTask(f.state->editQuantity(1));
    QCOMPARE(f.sheet.asked.size(), 1);
    // The sheet starts from the count of the tapped row, here A's 2.
    QCOMPARE(f.sheet.asked.first().initial, 2.0);
    QCOMPARE(f.recentCounts(), (QList<double>{1, 2, 1}));

    f.sheet.answers.enqueue(7.0);
    awaitTask(f.state->editQuantity(2));
    QCOMPARE(f.recentCounts(), (QList<double>{7, 1}));
    QCOMPARE(f.counted(codes.at(0)), 7.0);
    QCOMPARE(f.counted(codes.at(1)), 1.0);

    // A count of 0 is a count: the product stays in the list at 0.
    f.sheet.answers.enqueue(0.0);
    awaitTask(f.state->editQuantity(1));
    QCOMPARE(f.recentCounts(), (QList<double>{0, 7}));
    QCOMPARE(f.counted(codes.at(1)), 0.0);
}

// The rows differ in the answer to the question, in whether a product outside the task's list was
// counted, and in whether the service can be reached. "closed" says whether the screen ends with
// the submission.
void TestScanScreenState::submitting_data() {
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("withUnlisted");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("lastToast");
    QTest::addColumn<bool>("closed");
    QTest::newRow("declined") << false << false << false << QString() << false;
    QTest::newRow("accepted") << true << false << false << u"盘点结果已提交"_s << true;
    QTest::newRow("partly: a product outside the list")
        << true << true << false << u"有 1 项清单外商品无法上传差异，其余已提交"_s << true;
    QTest::newRow("no network") << true << false << true << u"网络连接失败，请检查网络后重试"_s << false;
}

void TestScanScreenState::submitting() {
    QFETCH(bool, confirmed);
    QFETCH(bool, withUnlisted);
    QFETCH(bool, offline);
    QFETCH(QString, lastToast);
    QFETCH(bool, closed);
    ScanFixture f;

    // With nothing counted there is nothing to ask: a toast appears instead of the question.
    awaitTask(f.state->submit());
    QCOMPARE(f.host.lastToast(), u"还没有盘点任何商品"_s);
    QVERIFY(f.host.confirms.isEmpty());

    const QStringList codes = f.barcodes(2);
    f.scan(codes.at(0));
    f.scan(codes.at(1));
    f.scan(codes.at(1));
    if (withUnlisted) {
        // Answers the question about adding the unlisted product; the submit question gets its own
        // answer further down.
        f.host.confirmAnswers.append(true);
        f.scan(unlistOneProduct(f));
        QCOMPARE(f.store->scannedCount(), 3);
    }
    // Switched only now, as starting the count and scanning went through the working service.
    if (offline)
        f.api.setBaseUrl(u"http://127.0.0.1:1/api"_s);
    // Clears the toast of the empty submit and the question of the added product, so the checks
    // below see this submission alone.
    f.host.toasts.clear();
    f.host.confirms.clear();
    f.host.confirmAnswers.append(confirmed);

    awaitTask(f.state->submit(), 60000);

    QCOMPARE(f.host.confirms.size(), 1);
    const ConfirmRequest& question = f.host.confirms.first();
    QCOMPARE(question.title, u"提交盘点结果"_s);
    // One scan of the first code and two of the second make 2 products and a total of 3; the added
    // product makes it 3 and 4.
    QCOMPARE(question.message, u"已盘 %1 个商品，合计 %2.00。\n\n提交后由后台生成盘盈盘亏单，确定提交吗？"_s
                                   .arg(withUnlisted ? 3 : 2)
                                   .arg(withUnlisted ? 4 : 3));
    QCOMPARE(question.cancelLabel, u"再查查"_s);
    QCOMPARE(question.confirmLabel, u"确认提交"_s);
    QCOMPARE(f.host.lastToast(), lastToast);
    QCOMPARE(f.host.closedWith.has_value(), closed);
    if (closed) {
        // The first toast is the same in both accepted rows. In the partial case a second one
        // follows about the product that was left out, which is why lastToast differs.
        QCOMPARE(f.host.toasts.first().second, u"盘点结果已提交"_s);
        // The finished task is gone from the store, while a failed upload keeps both the task and
        // its counts.
        QVERIFY(!f.store->taskId());
    } else if (confirmed) {
        // Nothing is lost: the count waits for the next upload.
        QCOMPARE(f.host.toasts.last().first, ToastKind::error);
        QCOMPARE(f.store->pendingCount() > 0, true);
        QCOMPARE(f.counted(codes.at(1)), 2.0);
    }
}

// The screen goes away while the question is open, and the answer is still yes. The state has to
// look again after the wait: the product is not added, no toast appears and the input of the
// closed screen is not touched.
void TestScanScreenState::closingTheScreenDuringTheQuestionStopsTheScan() {
    ScanFixture f;
    const QString code = unlistOneProduct(f);
    f.host.confirmAnswers.append(true);
    f.host.whileOpen = [&f] {
        f.host.shown = false;
    };
    QSignalSpy resets(f.state.get(), &ScanScreenState::inputReset);
    f.scan(code);
    QCOMPARE(f.counted(code), -1.0);
    QVERIFY(f.host.toasts.isEmpty());
    QCOMPARE(resets.size(), 0);
}

void TestScanScreenState::theCamerasCodeIsCountedLikeATypedOne() {
    ScanFixture f;
    const QString code = f.barcodes(1).first();
    QSignalSpy shown(f.state.get(), &ScanScreenState::cameraCode);
    QSignalSpy resets(f.state.get(), &ScanScreenState::inputReset);
    // Three visits to the camera page: a code with spaces around it, a return without a result,
    // and a blank text.
    f.host.pageResults = {QVariant(u" "_s + code + u" "_s), QVariant(), QVariant(u"  "_s)};

    awaitTask(f.state->openCamera());
    QCOMPARE(f.host.pagesOpened, 1);
    QCOMPARE(shown.size(), 1);
    // The trimmed code is shown, the same text that is then counted.
    QCOMPARE(shown.first().first().toString(), code);
    QCOMPARE(f.counted(code), 1.0);
    QCOMPARE(f.feedback.played, QStringList{u"success"_s});

    // Back without a code, or a blank one: the input takes the focus, nothing is counted.
    awaitTask(f.state->openCamera());
    awaitTask(f.state->openCamera());
    QCOMPARE(f.host.pagesOpened, 3);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(resets.size(), 4);
    QCOMPARE(f.counted(code), 1.0);
}

void TestScanScreenState::scansWaitWhileTheCountIsHandedIn() {
    // A scan during the upload would belong to no submission: it is refused
    // with the alert instead of being counted and then dropped with the task.
    ScanFixture f;
    const QStringList codes = f.barcodes(2);
    f.scan(codes.at(0));
    f.host.confirmAnswers.append(true);
    bool done = false;
    // Pointers are passed as arguments, not captured. The lambda object is gone at the end of this
    // statement, while the coroutine it started keeps running, and only its arguments live on in
    // the coroutine frame.
    auto submitting = [](ScanScreenState* state, bool* finished) -> QCoro::Task<void> {
        co_await state->submit();
        *finished = true;
    }(f.state.get(), &done);
    // The call has already got past the question to the upload by the time it returns here, so the
    // scan and the edit below fall into that phase.
    QVERIFY(f.state->submitting());
    f.scan(codes.at(1));
    awaitTask(f.state->editQuantity(0));
    QTRY_VERIFY(done);

    QCOMPARE(f.feedback.played, (QStringList{u"success"_s, u"error"_s}));
    // The edit was turned away before a sheet was opened.
    QVERIFY(f.sheet.asked.isEmpty());
    // The refusal comes first and the success of the submission last, which shows that the refused
    // scan did not disturb the upload.
    QCOMPARE(f.host.toasts.at(0).second, u"正在提交盘点，请提交完成后再扫"_s);
    QCOMPARE(f.host.lastToast(), u"盘点结果已提交"_s);
    // Still at 0, so the refused scan was not stored either.
    QCOMPARE(f.counted(codes.at(1)), 0.0);
    QVERIFY(f.host.closedWith);
}

void TestScanScreenState::theSubmitQuestionWaitsForChangesStillBeingStored() {
    // Regression: "提交盘点" asked "已盘 1 个商品，合计 1.00" while a quantity set
    // in the sheet and a scan were still on their way to the disk.
    ScanFixture f;
    const QStringList codes = f.barcodes(2);
    f.scan(codes.at(0));
    f.sheet.answers.enqueue(7.0);
    // Neither change is awaited, so both are under way when submit() is called: A goes from 1 to 7
    // and B gets its first scan. The question must show 7 + 1 = 8 for 2 products.
    fireAndForget(f.state->editQuantity(0));
    fireAndForget(f.state->onCode(codes.at(1)));
    QVERIFY(f.state->settling());
    f.host.confirmAnswers.append(false);

    awaitTask(f.state->submit());
    // Polled, since the question may appear only after the pending changes have been stored.
    QTRY_COMPARE(f.host.confirms.size(), 1);
    QCOMPARE(f.host.confirms.first().message,
             u"已盘 2 个商品，合计 8.00。\n\n提交后由后台生成盘盈盘亏单，确定提交吗？"_s);
    QVERIFY(!f.state->settling());

    // "提交盘点" tapped while the quantity sheet is still closing: the question
    // follows its answer instead of the tap being lost.
    f.sheet.answers.enqueue(10.0);
    f.sheet.whileOpen = [&f] {
        fireAndForget(f.state->submit());
    };
    f.host.confirmAnswers.append(false);
    // The edit and the scan overlapped, so the row is found by its count rather than by a fixed
    // index. Only B still stands at 1.
    const auto scannedOnce = std::find_if(f.state->recent().cbegin(), f.state->recent().cend(),
                                          [](const auto& row) { return row.scannedQty == 1; });
    awaitTask(f.state->editQuantity(int(scannedOnce - f.state->recent().cbegin()))); // 1 → 10
    QTRY_COMPARE(f.host.confirms.size(), 2);
    // 7 for A and 10 for B, so the answer of the sheet was stored before the question was put
    // together.
    QCOMPARE(f.host.confirms.last().message,
             u"已盘 2 个商品，合计 17.00。\n\n提交后由后台生成盘盈盘亏单，确定提交吗？"_s);
}

void TestScanScreenState::aCodeScannedDuringTheQuestionIsCountedAfterIt() {
    // The scanner fires while "清单中没有这个条码" is open: the code waits for
    // the answer and is then counted, never swallowed.
    ScanFixture f;
    const QString listed = f.barcodes(1).first();
    const QString unlisted = unlistOneProduct(f);
    f.host.confirmAnswers.append(false);
    f.host.whileOpen = [&f, listed] {
        fireAndForget(f.state->onCode(listed));
    };

    // The unlisted code opens the question, and the listed one arrives while it is open. The
    // answer no skips the first code only; the second is counted afterwards and needs no question,
    // so there is one confirm in all.
    f.scan(unlisted);
    QTRY_COMPARE(f.counted(listed), 1.0);
    QCOMPARE(f.host.confirms.size(), 1);
    QCOMPARE(f.feedback.played, (QStringList{u"error"_s, u"success"_s}));
    QVERIFY(!f.state->settling());

    // During the submit question it is counted when the clerk goes back to
    // checking, and refused with the alert when the count is handed in.
    f.host.confirmAnswers.append(false);
    f.host.whileOpen = [&f, listed] {
        fireAndForget(f.state->onCode(listed));
    };
    awaitTask(f.state->submit());
    // The submission was declined, so the code that waited is counted as the second scan.
    QTRY_COMPARE(f.counted(listed), 2.0);

    f.host.confirmAnswers.append(true);
    f.host.whileOpen = [&f, listed] {
        fireAndForget(f.state->onCode(listed));
    };
    awaitTask(f.state->submit(), 60000);
    // Refused: the alert, never the click of a counted scan.
    QCOMPARE(f.feedback.played, (QStringList{u"error"_s, u"success"_s, u"success"_s, u"error"_s}));
    QVERIFY(f.host.toasts.contains({ToastKind::warning, u"正在提交盘点，请提交完成后再扫"_s}));
    QVERIFY(f.host.closedWith);
}

// A NULL in the database must arrive as an empty optional, both in the recent row and in the
// request to the sheet. Turned into 0, it would look like a real book quantity.
void TestScanScreenState::aLineWithoutBookQuantityShowsNoBookFigure() {
    // A blind count sends no book quantity: "账面 0" and "+1" would be false figures.
    ScanFixture f;
    const QString code = f.barcodes(1).first();
    f.exec(u"UPDATE products SET system_qty = NULL WHERE barcode = ?"_s, {code});
    f.scan(code);
    QVERIFY(!f.state->recent().first().systemQty);

    f.sheet.answers.enqueue(3.0);
    awaitTask(f.state->editQuantity(0));
    // The request is the state's to fill in, so the missing quantity has to be passed on
    // explicitly and not replaced by a default.
    QVERIFY(!f.sheet.asked.first().systemQty);
}

// Regression: a second tap on a row while its quantity sheet was open opened
// another sheet over it, and a second tap on the camera button another camera.
void TestScanScreenState::oneQuantitySheetAndOneCameraPageAtATime() {
    ScanFixture f;
    const QString code = f.barcodes(1).first();
    f.scan(code);

    f.sheet.answers.enqueue(5.0);
    f.sheet.answers.enqueue(9.0);
    f.sheet.whileOpen = [&f] {
        fireAndForget(f.state->editQuantity(0));
    };
    awaitTask(f.state->editQuantity(0));
    QCOMPARE(f.sheet.asked.size(), 1);
    QCOMPARE(f.counted(code), 5.0);
    // Closed: the next tap opens it again.
    awaitTask(f.state->editQuantity(0));
    QCOMPARE(f.sheet.asked.size(), 2);
    QCOMPARE(f.counted(code), 9.0);

    // Two results are ready, but the tap made while the camera page is open must not fetch the
    // second. One page and one scan take the count from 9 to 10; a second camera would make it 11.
    f.host.pageResults = {QVariant(code), QVariant(code)};
    f.host.whileOpen = [&f] {
        fireAndForget(f.state->openCamera());
    };
    awaitTask(f.state->openCamera());
    QCOMPARE(f.host.pagesOpened, 1);
    QCOMPARE(f.counted(code), 10.0);
    QVERIFY(!f.state->busy());
}

TALLYPORT_TEST(TestScanScreenState)
#include "test_scan_screen_state.moc"

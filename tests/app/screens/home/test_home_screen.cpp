/*
 * Runs the home screen over real stores, with the platform side played by a test engine and the
 * service by a scripted or development server. HomeFixture shows the screen alone in a navigator,
 * for the card, tiles, warehouse choice, printer indicator and uploads. RootFixture starts the
 * whole application on a given home folder, which lets one test damage a database between two
 * runs. Both begin without a network, so waiting work stays put until a test triggers its upload.
 * Results of taps arrive through the event loop, hence the many QTRY checks.
 */
#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "recording_scan_feedback.h"
#include "root_stores_fixture.h"
#include "test_files.h"
#include "test_registry.h"

#include "api/pda_api.h"
#include "controls/pda_secondary_button.h"
#include "main/stocktake_app.h"
#include "platform/preferences.h"
#include "platform/sqlite_client.h"
#include "print/bluetooth_printer.h"
#include "screens/home/home_tile.h"
#include "screens/home/pda_home_screen.h"
#include "screens/screen_catalogue.h"
#include "screens/stocktake/task_list_screen.h"
#include "screens/stocktake/task_list_screen_state.h"
#include "state/current_warehouse.h"
#include "state/session.h"
#include "state/stocktake_schema.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/app_bar.h"
#include "toolkit/confirm_dialog.h"
#include "toolkit/icon.h"
#include "toolkit/icon_button.h"
#include "toolkit/modal_sheet.h"
#include "toolkit/navigator.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using engine::MethodReply;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;
using namespace std::chrono_literals;

namespace {
// The home screen over the root's real stores, on a handheld-sized stack.
struct HomeFixture : RootStoresFixture {
    explicit HomeFixture(const QString& baseUrl)
        : RootStoresFixture(baseUrl)
        , session(api, *rootPrefs) {
        // Set before the stores start, so that they find no network from the outset.
        engine.reachability().kinds = {u"none"_s};
        awaitTask(stores->start());
        navigator = std::make_unique<Navigator>();
        // The scope hands the screen the fixture's own session and feedback along with the base's
        // stores. All of these have to outlive the navigator.
        navigator->setRoot(std::make_unique<PdaHomeScreen>(
            AppScope{api, session, engine.messenger(), stores->stocktake(), stores->offlineQueue(),
                     stores->printer(), feedback, stores->currentWarehouse()}));
        navigator->resize(360, 640);
        navigator->show();
    }
    // Takes the pages down while the stores, session and feedback they work with are still there.
    ~HomeFixture() { navigator.reset(); }

    template <typename T = QWidget> T* find(const QString& name) const {
        // Searches the whole widget tree below the navigator and gives null when nothing has that
        // name.
        return navigator->findChild<T*>(name);
    }
    QString status() const { return find<QLabel>(u"syncStatus"_s)->text(); }
    // Asks whether the button would show if the navigator did, so the answer does not depend on
    // the window itself being on screen.
    bool syncShown() const { return find(u"syncButton"_s)->isVisibleTo(navigator.get()); }
    QString headline() const { return find<QLabel>(u"contextHeadline"_s)->text(); }
    // A visible row of the open choice sheet.
    QAbstractButton* choice(const QString& title) const {
        // Hidden rows are skipped. The accessible name is matched by its beginning, since it may
        // carry more than the title.
        for (QAbstractButton* row : navigator->findChildren<QAbstractButton*>(u"choiceItem"_s))
            if (row->isVisible() && row->accessibleName().startsWith(title))
                return row;
        return nullptr;
    }
    QString toast() const {
        // A toast that is absent and one that is hidden both read as empty text, so callers can
        // poll this without a null check.
        auto* message = find<QLabel>(u"toastMessage"_s);
        return message && message->isVisible() ? message->text() : QString();
    }
    HomeTile* tile(const QString& title) const {
        for (HomeTile* tile : navigator->findChildren<HomeTile*>())
            if (tile->text() == title)
                return tile;
        return nullptr;
    }

    ErpSession session;
    testsupport::RecordingScanFeedback feedback;
    std::unique_ptr<Navigator> navigator;
};

// The whole root, as the entry starts it, on the home of an earlier run.
struct RootFixture {
    // The initialisers depend on the order in which the members are declared: the preferences are
    // loaded through the engine's messenger, and the session needs both the client and the
    // preferences. Passing the home of an earlier run makes its files visible to this one.
    RootFixture(const QString& baseUrl, const QString& home)
        : engine(home)
        , prefs(awaitTask(platform::Preferences::load(engine.messenger())))
        , api(baseUrl)
        , session(api, *prefs) {
        // Keeps repeated attempts from slowing the test down.
        api.setRetryBaseDelay(std::chrono::milliseconds(1));
        // Offline: the work left waiting stays where it is.
        engine.reachability().kinds = {u"none"_s};
        app = std::make_unique<StocktakeApp>(api, session, *prefs, engine.messenger());
        app->resize(360, 640);
        app->show();
    }
    ~RootFixture() {
        // Drained on both sides of the app's end: first for calls still open while it lives, then
        // for those left over from its shutdown.
        testsupport::drainChannels(engine.messenger());
        app.reset();
        testsupport::drainChannels(engine.messenger());
    }
    // Null both before the notice appears and after it is gone, which is what the tests poll for.
    ConfirmDialog* notice() const { return app->findChild<ConfirmDialog*>(u"setAsideNotice"_s); }
    StocktakeAppState& stores() const { return app->state(); }

    testsupport::TestEngine engine;
    std::unique_ptr<platform::Preferences> prefs;
    ErpApiClient api;
    ErpSession session;
    std::unique_ptr<StocktakeApp> app;
};

using testsupport::readFile;
using testsupport::writeFile;

// Describes a characteristic that can be written, with or without a response, and neither read nor
// subscribed to.
QVariantMap writableCharacteristic() {
    return {{u"uuid"_s, u"0000ff02-0000-1000-8000-00805f9b34fb"_s},
            {u"read"_s, false},
            {u"write"_s, true},
            {u"writeWithoutResponse"_s, true},
            {u"notify"_s, false},
            {u"indicate"_s, false}};
}
} // namespace

class TestHomeScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void theCardFollowsTheStoresAndSyncUploadsCountsFirst();
    void aGivenUpOperationShowsTheFailure();
    void tilesOpenTheirPages();
    void theHeadlineChoosesTheWarehouse();
    void thePrinterIndicatorShowsTheStateOnReturn();
    void regainingTheNetworkUploadsToTheDevelopmentService();
    void anUnusableDatabaseIsSetAsideAndToldOnce_data();
    void anUnusableDatabaseIsSetAsideAndToldOnce();
};

// Runs once before the tests. The theme has to be in place before widgets are built, and without
// animations page changes need no waiting for transitions.
void TestHomeScreen::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
}

void TestHomeScreen::theCardFollowsTheStoresAndSyncUploadsCountsFirst() {
    ScriptedHttpServer server;
    HomeFixture f(server.url(u"/api"_s));
    QCOMPARE(f.find<QLabel>(u"contextHeadline"_s)->text(), u"未选择仓库"_s);
    QCOMPARE(f.status(), u"数据已全部同步"_s);
    QVERIFY(!f.syncShown());

    f.leaveACountWaiting(server);
    f.leaveAnOperationWaiting();
    QCOMPARE(f.find<QLabel>(u"contextHeadline"_s)->text(), u"主仓"_s);
    // One count and one operation, added up across the two stores.
    QCOMPARE(f.status(), u"2 条离线数据待同步"_s);
    QVERIFY(f.syncShown());

    // Scripted only now, after the work has been left waiting; the tap below is what sends it.
    RootStoresFixture::acceptUploads(server);
    // Marks off the requests made while setting up, so the order check below sees the upload
    // alone.
    const int before = server.requestCount();
    QTest::mouseClick(f.find<QAbstractButton>(u"syncButton"_s), Qt::LeftButton);
    QTRY_COMPARE(f.status(), u"数据已全部同步"_s);
    QVERIFY(!f.syncShown());
    const auto requests = server.requests().mid(before);
    QVERIFY(requests.size() >= 3);
    // Counts go first and the queued operation last. The checks fix both ends of the sequence and
    // leave room for further requests in between.
    QCOMPARE(requests.first().path, QByteArray("/api/stock-counts/7/items"));
    QCOMPARE(requests.last().path, QByteArray("/api/pda/receipts/5/complete"));
}

void TestHomeScreen::aGivenUpOperationShowsTheFailure() {
    ScriptedHttpServer server;
    // The 404 makes the queue give the operation up, so it turns into a failure and is not just
    // left waiting.
    server.script("POST", "/api/pda/receipts/9/complete",
                  ScriptedAnswer::json(404, R"({"message":"单据不存在"})"));
    HomeFixture f(server.url(u"/api"_s));
    f.leaveAnOperationWaiting(9);
    QTest::mouseClick(f.find<QAbstractButton>(u"syncButton"_s), Qt::LeftButton);
    QTRY_COMPARE(f.status(), u"1 条同步失败，需人工处理"_s);
    QCOMPARE(f.find<IconLabel>(u"contextIcon"_s)->iconName(), u"error"_s);
    // Given-up work still waits: the button stays for another try.
    QVERIFY(f.syncShown());
}

void TestHomeScreen::tilesOpenTheirPages() {
    ScriptedHttpServer server;
    HomeFixture f(server.url(u"/api"_s));
    QCOMPARE(f.navigator->findChildren<HomeTile*>().size(), 10);
    // Stocktaking opens its task list, titled with the enterprise (none here).
    const QList<QPair<QString, QString>> tiles{
        {u"库房验收"_s, u"库房验收"_s},          {u"出库拣货"_s, u"出库拣货"_s},
        {u"报损出库"_s, u"报损 / 其他出入库"_s}, {u"库存盘点"_s, u"盘点机"_s},
        {u"临期预警"_s, u"临期预警"_s},          {u"打印设置"_s, u"打印设置"_s},
        {u"补货申请"_s, u"补货申请"_s},          {u"库存查询"_s, u"库存查询"_s},
        {u"单据中心"_s, u"单据中心"_s},          {u"库位管理"_s, u"库位管理"_s}};
    for (const auto& [title, pageTitle] : tiles) {
        HomeTile* tile = f.tile(title);
        QVERIFY2(tile, qPrintable(title));
        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_COMPARE(f.navigator->depth(), 2);
        QCOMPARE(f.navigator->top()->appBar()->title(), pageTitle);
        // The task list's load is answered before it goes: a request still in
        // flight when the test ends would leave its coroutine behind.
        if (auto* list = qobject_cast<TaskListScreen*>(f.navigator->top()))
            QTRY_VERIFY(!list->state().loading());
        QVERIFY(f.navigator->back());
        // The home has to be on top again before the next tile can be tapped.
        QTRY_COMPARE(f.navigator->depth(), 1);
    }
    QCOMPARE(f.tile(u"库房验收"_s)->subtitle(), u"采购/调拨到货入库"_s);
    QCOMPARE(f.tile(u"临期预警"_s)->accent().rgba(), 0xFFF57F17u);

    // The task list's "更多功能" menu reads the same table: the three list modules.
    const AppScope scope{f.api,
                         f.session,
                         f.engine.messenger(),
                         f.stores->stocktake(),
                         f.stores->offlineQueue(),
                         f.stores->printer(),
                         f.feedback,
                         f.stores->currentWarehouse()};
    QStringList menu;
    for (const ScreenEntry& entry : taskListMenuEntries()) {
        menu.append(entry.title);
        // The page is built straight from the scope and asked for its title, without being put on
        // the navigator.
        QCOMPARE(entry.open(scope)->appBar()->title(), entry.title);
    }
    QCOMPARE(menu, (QStringList{u"库存查询"_s, u"商品管理"_s, u"采购管理"_s}));
}

void TestHomeScreen::theHeadlineChoosesTheWarehouse() {
    ScriptedHttpServer server;
    // The delay keeps the list loading long enough for both taps to fall into the same wait.
    server.script("GET", "/api/warehouses",
                  ScriptedAnswer::json(200, R"({"data":[{"id":3,"name":"主仓"},{"id":5,"name":"二号仓"}]})")
                      .after(300ms));
    HomeFixture f(server.url(u"/api"_s));
    auto* header = f.find<QAbstractButton>(u"contextHeader"_s);
    QCOMPARE(f.headline(), u"未选择仓库"_s);

    // A second tap while the list loads opens no second sheet.
    QTest::mouseClick(header, Qt::LeftButton);
    QTest::mouseClick(header, Qt::LeftButton);
    QTRY_VERIFY(f.choice(u"二号仓"_s));
    QCOMPARE(f.navigator->findChildren<ModalSheet*>().size(), 1);
    QTest::mouseClick(f.choice(u"二号仓"_s), Qt::LeftButton);
    QTRY_COMPARE(f.headline(), u"二号仓"_s);
    QCOMPARE(header->accessibleName(), u"二号仓"_s);
    // The choice is also written to the preferences, with the id kept as text, so it is not just a
    // label on the screen.
    QCOMPARE(f.rootPrefs->getString(QString::fromLatin1(CurrentWarehouse::kIdKey)), u"5"_s);
    // Neither the second tap nor the choice itself asked the service again.
    QCOMPARE(server.requestCount(), 1);

    // A count task's warehouse comes first; a choice meanwhile says it waits.
    f.leaveACountWaiting(server);
    QCOMPARE(f.headline(), u"主仓"_s);
    // The first sheet must be gone before the header is tapped again, or its rows could be
    // mistaken for those of the new one.
    QTRY_VERIFY(f.navigator->findChildren<ModalSheet*>().isEmpty());
    QTest::mouseClick(header, Qt::LeftButton);
    QTRY_VERIFY(f.choice(u"二号仓"_s));
    QTest::mouseClick(f.choice(u"二号仓"_s), Qt::LeftButton);
    QTRY_COMPARE(f.toast(), u"盘点任务进行中，仍在「主仓」作业；盘点结束后切换到「二号仓」"_s);
    QCOMPARE(f.headline(), u"主仓"_s);
    // Ending the count lets the choice made meanwhile take effect, without another tap.
    f.stores->stocktake().end();
    QCOMPARE(f.headline(), u"二号仓"_s);
}

void TestHomeScreen::thePrinterIndicatorShowsTheStateOnReturn() {
    ScriptedHttpServer server;
    HomeFixture f(server.url(u"/api"_s));
    auto* indicator = f.find<IconButton>(u"printerIndicator"_s);
    QCOMPARE(indicator->toolTip(), u"打印机未连接"_s);

    // Plays a printer that accepts everything: service discovery returns one service with one
    // writable characteristic, and any other call succeeds with true. It has to be in place before
    // the connection is attempted.
    f.engine.bleCentral().answer = [](const QString& method, const QVariant&) {
        if (method == u"discoverServices"_s)
            return MethodReply::success(
                QVariantList{QVariantMap{{u"uuid"_s, u"0000ff00-0000-1000-8000-00805f9b34fb"_s},
                                         {u"characteristics"_s, QVariantList{writableCharacteristic()}}}});
        return MethodReply::success(true);
    };
    QTest::mouseClick(indicator, Qt::LeftButton);
    QTRY_COMPARE(f.navigator->depth(), 2);
    QCOMPARE(f.navigator->top()->objectName(), u"printerSettingScreen"_s);
    // Connects through the shared printer store rather than the page's controls; the open settings
    // page must pick the change up by itself.
    QVERIFY(awaitTask(f.stores->printer().connectTo(PrinterDevice{u"AA:01"_s, u"标签打印机"_s, -50})).ok);
    QTRY_COMPARE(f.find<QLabel>(u"statusTitle"_s)->text(), u"标签打印机"_s);
    QVERIFY(f.navigator->back());
    // The same indicator as before the connection, since the home stayed beneath the settings
    // page. It must show the new state once that page is closed.
    QTRY_COMPARE(indicator->toolTip(), u"打印机已连接"_s);
}

void TestHomeScreen::regainingTheNetworkUploadsToTheDevelopmentService() {
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    HomeFixture f(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(f.api));
    PdaApi pda(f.api);
    qint64 receiptId = 0;
    const auto receipts = awaitTask(pda.receipts(1));
    // There is no break, so the last receipt still being received is the one used. Zero means none
    // was found, and the check below stops the test then.
    for (const Json& receipt : receipts.data())
        if (receipt["status"] == "receiving")
            receiptId = receipt["id"].get<qint64>();
    QVERIFY(receiptId > 0);

    // Checked in while the network was down.
    f.leaveAnOperationWaiting(receiptId);
    QCOMPARE(f.status(), u"1 条离线数据待同步"_s);
    // Reports the change to the running stores, unlike the plain assignment in the fixture. No
    // button is tapped: the upload has to start from this alone.
    f.engine.reachability().setKinds({u"wifi"_s});
    QTRY_COMPARE_WITH_TIMEOUT(f.status(), u"数据已全部同步"_s, 20000);
    // Asks the service itself, because an emptied queue alone would not prove that the receipt was
    // completed there.
    QVERIFY(awaitTask(pda.receiptDetail(receiptId)).data()["status"] == "completed");
}

void TestHomeScreen::anUnusableDatabaseIsSetAsideAndToldOnce_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("damage");
    // Two files times three kinds of damage give six rows, so each store is tried as the broken
    // one while the other stays sound.
    for (const QString& file : {QString::fromLatin1(stocktake_schema::kFileName),
                                QString::fromLatin1(PdaOfflineQueue::kFileName)}) {
        for (const QString& damage : {u"truncated"_s, u"random bytes"_s, u"newer version"_s})
            QTest::newRow(qPrintable(file + u": "_s + damage)) << file << damage;
    }
}

void TestHomeScreen::anUnusableDatabaseIsSetAsideAndToldOnce() {
    QFETCH(QString, file);
    QFETCH(QString, damage);
    // Decides which store must have lost its work and which wording the notice must use.
    const bool stocktakeFile = file == QLatin1StringView(stocktake_schema::kFileName);
    ScriptedHttpServer server;
    QTemporaryDir home;
    QString folder;
    {
        // An earlier run left work in both stores.
        RootStoresFixture earlier(server.url(u"/api"_s), home.path());
        // One count and one operation, so each store holds exactly one waiting entry. The block's
        // end shuts this run down before its files are touched.
        earlier.leaveACountWaiting(server);
        earlier.leaveAnOperationWaiting();
        folder = earlier.engine.appDataDir();
    }
    const QString path = QDir(folder).filePath(file);
    QByteArray bytes = readFile(path);
    // Makes sure the file is a real database before it is damaged; otherwise the test could pass
    // on something that never held data.
    QVERIFY(bytes.startsWith("SQLite format 3"));
    // With no write-ahead log left, all the data is in the main file, and damaging that one file
    // is enough.
    QVERIFY(!QFile::exists(path + u"-wal"_s));
    if (damage == u"newer version"_s) {
        // Written by a build whose schema this one does not know.
        testsupport::TestEngine later(home.path());
        platform::SqliteClient client(later.messenger());
        auto db = std::move(awaitTask(client.open(file)).value());
        QVERIFY(db);
        // One above the version known for that file, so the database stays intact and only its
        // version is unacceptable.
        const int known = stocktakeFile ? stocktake_schema::kVersion : PdaOfflineQueue::kSchemaVersion;
        QVERIFY(awaitTask(db->setVersion(known + 1)).ok());
        QVERIFY(awaitTask(db->close()).ok());
    } else if (damage == u"truncated"_s) {
        // Half the file keeps the valid header, so the damage lies beyond the first bytes; the
        // random bytes below destroy the header as well.
        bytes.truncate(bytes.size() / 2);
        QVERIFY(writeFile(path, bytes));
    } else {
        // A fixed seed gives the same bytes on every run, so a failure can be repeated.
        QRandomGenerator random(7);
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        QVERIFY(writeFile(path, bytes));
    }
    // Read again because the version change went through SQLite and not through `bytes`. This is
    // the content the moved file must match.
    bytes = readFile(path);

    {
        RootFixture root(server.url(u"/api"_s), home.path());
        QTRY_VERIFY_WITH_TIMEOUT(root.notice() && root.notice()->isVisible(), 10000);
        const QStringList moved = QDir(folder).entryList({file + u".corrupt-*"_s}, QDir::Files);
        QCOMPARE(moved.size(), 1);
        // The unusable file is moved aside byte for byte, so nothing in it is lost, and the notice
        // has to name it.
        QCOMPARE(readFile(QDir(folder).filePath(moved.first())), bytes);
        const QString text = root.notice()->messageLabel()->text();
        QVERIFY2(text.contains(moved.first()), qPrintable(text));
        QVERIFY2(text.contains(damage == u"newer version"_s ? u"更新版本"_s : u"已损坏"_s), qPrintable(text));
        QVERIFY2(text.contains(stocktakeFile ? u"盘点数量"_s : u"离线操作"_s), qPrintable(text));
        QVERIFY2(text.contains(u"重新录入"_s), qPrintable(text));

        // The other store keeps its work; the fresh one starts empty and works.
        QTRY_COMPARE(root.stores().offlineQueue().pendingCount(), stocktakeFile ? 1 : 0);
        QTRY_COMPARE(root.stores().stocktake().pendingCount(), stocktakeFile ? 0 : 1);
        QVERIFY(awaitTask(root.stores().offlineQueue().enqueue(u"complete"_s, u"/pda/receipts/6/complete"_s,
                                                               u"receipt"_s, u"R-6"_s)) > 0);
        RootStoresFixture::scriptCountTask(server);
        QVERIFY(awaitTask(root.stores().stocktake().start(7, u"月末盘点"_s, 3, u"主仓"_s)));

        // Told once: closed, it does not come back.
        QTest::mouseClick(root.notice()->confirmButton(), Qt::LeftButton);
        // Waits for the dialog to leave the widget tree, not merely to be hidden.
        QTRY_VERIFY(!root.notice());
        // Reading the counters and letting pending events run gives a second notice the chance to
        // appear before its absence is checked.
        awaitTask(root.stores().stocktake().loadCounters());
        QCoreApplication::processEvents();
        QVERIFY(!root.notice());
    }

    // The next start finds sound databases: nothing to tell, nothing moved.
    RootFixture again(server.url(u"/api"_s), home.path());
    // The operation added above counts too: 1 kept + 1 new = 2 when the stocktake file was
    // damaged, 0 + 1 = 1 when the queue's own was.
    QTRY_COMPARE(again.stores().offlineQueue().pendingCount(), stocktakeFile ? 2 : 1);
    QCoreApplication::processEvents();
    QVERIFY(!again.notice());
    // Still the one copy from the run before, so the fresh database was not taken for a broken
    // one.
    QCOMPARE(QDir(folder).entryList({file + u".corrupt-*"_s}, QDir::Files).size(), 1);
}

TALLYPORT_TEST(TestHomeScreen)
#include "test_home_screen.moc"

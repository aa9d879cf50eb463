/*
 * Checks how the terminal settles on a warehouse: a running count task's warehouse comes first,
 * then the user's saved choice, then none. A scripted HTTP server supplies the list, and the
 * fixture's host plays the user, with answers queued beforehand and every sheet, question and
 * toast recorded. The tests follow the choice through a count task, a restart, a change of store
 * and a screen that closes too early.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "platform/preferences.h"
#include "screens/common/warehouse_sheet.h"
#include "state/current_warehouse.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

// QTest stores and fetches data columns through metatypes, so both optional types need one.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {
// Three rows that exercise the reading of ids: a number, none at all, and the string "5", which
// must come out as the number 5.
const QByteArray kTwoWarehouses =
    R"({"data":[{"id":3,"name":"主仓","code":"WH-3"},{"name":"无编号仓"},{"id":"5","name":"二号仓"}],
        "meta":{"current_page":1,"last_page":1,"per_page":3,"total":3}})";

// A screen's scope, and the sheet it would open.
struct ChoiceFixture : ScreenScopeFixture {
    using ScreenScopeFixture::ScreenScopeFixture;

    CurrentWarehouse& warehouse() const { return stores->currentWarehouse(); }
    QCoro::Task<std::optional<Warehouse>> chooseFromSheet() {
        return chooseWarehouse(api, screen, host, u"选择盘点仓库"_s);
    }

    // A bare QObject is enough to stand for the screen; no widget is built.
    QObject screen;
};

// Reduces a warehouse to its id and keeps "none" as an empty optional, so one QCOMPARE covers both
// cases.
std::optional<qint64> idOf(const std::optional<Warehouse>& warehouse) {
    return warehouse ? std::optional(warehouse->id) : std::nullopt;
}
} // namespace

class TestCurrentWarehouse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aRunningCountTaskComesBeforeTheChoice();
    void theChoiceIsKeptAcrossARestartForItsStore_data();
    void theChoiceIsKeptAcrossARestartForItsStore();
    void theSheetListsTheStoresWarehouses_data();
    void theSheetListsTheStoresWarehouses();
    void aScreenClosedWhileTheListLoadsIsLeftAlone();
    void aChoiceDuringACountTaskWaitsForItsEnd();
    void requireWarehouseAsksOnlyWithoutOne();
};

void TestCurrentWarehouse::aRunningCountTaskComesBeforeTheChoice() {
    ScriptedHttpServer server;
    ChoiceFixture f(server.url(u"/api"_s));
    QSignalSpy changed(&f.warehouse(), &CurrentWarehouse::changed);
    QVERIFY(!f.warehouse().current());

    QVERIFY(awaitTask(f.warehouse().choose(Warehouse{5, u"二号仓"_s, {}})));
    QCOMPARE(f.warehouse().current()->name, u"二号仓"_s);
    QCOMPARE(changed.size(), 1);

    // The server's answers must be in place before start() sends its request.
    RootStoresFixture::scriptCountTask(server);
    QVERIFY(awaitTask(f.stores->stocktake().start(7, u"月末盘点"_s, 3, u"主仓"_s)));
    QCOMPARE(f.warehouse().current(), (Warehouse{3, u"主仓"_s, {}}));
    QVERIFY(f.warehouse().heldByCountTask());
    // The count task covers the choice without overwriting it, which is what lets it come back at
    // the end.
    QCOMPARE(idOf(f.warehouse().chosen()), 5);
    const qsizetype afterStart = changed.size();
    // One signal for the choice and at least one for the start. How many the start sends is left
    // open, so the later checks count from here.
    QVERIFY(afterStart >= 2);

    // Scans change the stocktake store, not the warehouse.
    QVERIFY(awaitTask(f.stores->stocktake().recordScan(1, 2)));
    QCOMPARE(changed.size(), afterStart);

    f.stores->stocktake().end();
    // Warehouse 5 returns without a new call to choose().
    QCOMPARE(f.warehouse().current(), (Warehouse{5, u"二号仓"_s, {}}));
    QVERIFY(!f.warehouse().heldByCountTask());
    // Ending the task is announced exactly once.
    QCOMPARE(changed.size(), afterStart + 1);
}

void TestCurrentWarehouse::theChoiceIsKeptAcrossARestartForItsStore_data() {
    QTest::addColumn<std::optional<qint64>>("storeThen");
    QTest::addColumn<std::optional<qint64>>("storeNow");
    QTest::addColumn<bool>("kept");
    QTest::newRow("same store") << std::optional<qint64>(1) << std::optional<qint64>(1) << true;
    // Having no store counts as a match with having no store.
    QTest::newRow("no store either time") << std::optional<qint64>() << std::optional<qint64>() << true;
    QTest::newRow("another store") << std::optional<qint64>(1) << std::optional<qint64>(2) << false;
    // A choice made without a store does not carry over to the first store that appears.
    QTest::newRow("a store now") << std::optional<qint64>() << std::optional<qint64>(2) << false;
}

void TestCurrentWarehouse::theChoiceIsKeptAcrossARestartForItsStore() {
    QFETCH(std::optional<qint64>, storeThen);
    QFETCH(std::optional<qint64>, storeNow);
    QFETCH(bool, kept);
    ScriptedHttpServer server;
    // Both fixtures use this directory, which is how the second one finds what the first one
    // saved.
    QTemporaryDir home;
    QString settingsFile;
    {
        // The inner block ends the first run completely before the file is read and the second run
        // starts, as a restart would.
        ChoiceFixture earlier(server.url(u"/api"_s), home.path());
        // Set before choosing, because the choice is kept for the store in force at that moment.
        earlier.api.storeId = storeThen;
        QVERIFY(awaitTask(earlier.warehouse().choose(Warehouse{5, u"二号仓"_s, u"WH-5"_s})));
        settingsFile = earlier.engine.settingsFile();
    }
    // Top-level keys an administrator can read and edit.
    const QSettings file(settingsFile, QSettings::IniFormat);
    QCOMPARE(file.value(u"pda_warehouse_id"_s).toString(), u"5"_s);
    QCOMPARE(file.value(u"pda_warehouse_name"_s).toString(), u"二号仓"_s);

    ChoiceFixture later(server.url(u"/api"_s), home.path());
    later.api.storeId = storeNow;
    // A choice made for another store is treated as no choice at all.
    QCOMPARE(idOf(later.warehouse().current()), kept ? std::optional<qint64>(5) : std::nullopt);
    if (kept)
        QCOMPARE(later.warehouse().current()->name, u"二号仓"_s);
}

void TestCurrentWarehouse::theSheetListsTheStoresWarehouses_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<std::optional<int>>("answer");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<std::optional<qint64>>("chosen");
    QTest::addColumn<QString>("toast");

    // Queues no answer, which the host treats as a sheet closed without choosing.
    const std::optional<int> none;
    // A row without an id could never be sent back to the service: it is not offered.
    QTest::newRow("second row chosen")
        << 200 << kTwoWarehouses << std::optional(1) << QStringList{u"主仓/WH-3"_s, u"二号仓/"_s}
        << std::optional<qint64>(5) << QString();
    QTest::newRow("sheet closed") << 200 << kTwoWarehouses << none
                                  << QStringList{u"主仓/WH-3"_s, u"二号仓/"_s} << std::optional<qint64>()
                                  << QString();
    QTest::newRow("no warehouses") << 200 << QByteArray(R"({"data":[]})") << none << QStringList{}
                                   << std::optional<qint64>() << QString();
    // An answer is queued although no sheet may open: if one did, the test would see it in the
    // host's recorded choices.
    QTest::newRow("list not loaded") << 500 << QByteArray("{}") << std::optional(0) << QStringList{}
                                     << std::optional<qint64>()
                                     << u"无法读取仓库列表：服务暂时不可用，请稍后重试"_s;
}

void TestCurrentWarehouse::theSheetListsTheStoresWarehouses() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(std::optional<int>, answer);
    QFETCH(QStringList, rows);
    QFETCH(std::optional<qint64>, chosen);
    QFETCH(QString, toast);
    ScriptedHttpServer server;
    server.script("GET", "/api/warehouses", ScriptedAnswer::json(status, body));
    ChoiceFixture f(server.url(u"/api"_s));
    if (answer)
        f.host.choiceAnswers = {*answer};

    // The answer is an index into the offered rows. The row without an id takes no place, so 1
    // means 二号仓 with id 5.
    QCOMPARE(idOf(awaitTask(f.chooseFromSheet())), chosen);
    QCOMPARE(f.host.lastToast(), toast);
    // After a failed load the toast replaces the sheet, so there is nothing further to compare.
    if (!toast.isEmpty()) {
        QVERIFY(f.host.choices.isEmpty());
        return;
    }
    // An empty list still opens the sheet, which then shows its own text for that case.
    QCOMPARE(f.host.choices.size(), 1);
    const ChoiceRequest& sheet = f.host.choices.first();
    QCOMPARE(sheet.title, u"选择盘点仓库"_s);
    QCOMPARE(sheet.emptyText, u"暂无仓库，请先在后台维护"_s);
    QStringList shown;
    // Title and code are joined with a slash; a warehouse without a code leaves the part after it
    // empty, as in "二号仓/".
    for (const ChoiceItem& item : sheet.items)
        shown.append(item.title + u"/"_s + item.subtitle);
    QCOMPARE(shown, rows);
    // Choosing from this sheet alone changes nothing of the terminal's warehouse.
    QVERIFY(!f.warehouse().current());
}

void TestCurrentWarehouse::aScreenClosedWhileTheListLoadsIsLeftAlone() {
    ScriptedHttpServer server;
    server.script("GET", "/api/warehouses", ScriptedAnswer::json(200, kTwoWarehouses));
    ChoiceFixture f(server.url(u"/api"_s));
    // Would pick 主仓 if the sheet opened, so an empty result shows that it did not.
    f.host.choiceAnswers = {0};
    QCoro::Task<std::optional<Warehouse>> choosing = f.chooseFromSheet();
    // The request is under way but its reply has not been handled yet; from here on the host
    // reports the screen as gone.
    f.host.shown = false;
    QVERIFY(!awaitTask(std::move(choosing)));
    QVERIFY(f.host.choices.isEmpty());
    // The list was in fact requested, so the empty result comes from the closed screen and not
    // from a call that did nothing.
    QCOMPARE(server.requestCount(), 1);
}

void TestCurrentWarehouse::aChoiceDuringACountTaskWaitsForItsEnd() {
    ScriptedHttpServer server;
    server.script("GET", "/api/warehouses", ScriptedAnswer::json(200, kTwoWarehouses));
    RootStoresFixture::scriptCountTask(server);
    ChoiceFixture f(server.url(u"/api"_s));
    // Puts the terminal on warehouse 3 until end() is called.
    QVERIFY(awaitTask(f.stores->stocktake().start(7, u"月末盘点"_s, 3, u"主仓"_s)));

    // The count task's own warehouse: nothing to say.
    f.host.choiceAnswers = {0};
    QCOMPARE(idOf(awaitTask(chooseCurrentWarehouse(f.scope, f.screen, f.host))), 3);
    QVERIFY(f.host.toasts.isEmpty());

    // Picks 二号仓, which differs from the count task's warehouse, so this time the user has to be
    // told.
    f.host.choiceAnswers = {1};
    // The call yields the warehouse picked, 5, while the current one stays 3 as checked below.
    // Callers must not take the result for the warehouse in use.
    QCOMPARE(idOf(awaitTask(chooseCurrentWarehouse(f.scope, f.screen, f.host))), 5);
    QCOMPARE(f.host.choices.last().title, u"选择作业仓库"_s);
    QCOMPARE(f.host.lastToast(), u"盘点任务进行中，仍在「主仓」作业；盘点结束后切换到「二号仓」"_s);
    QCOMPARE(idOf(f.warehouse().current()), 3);

    f.stores->stocktake().end();
    // The postponed choice takes effect by itself once the task is over.
    QCOMPARE(idOf(f.warehouse().current()), 5);
}

void TestCurrentWarehouse::requireWarehouseAsksOnlyWithoutOne() {
    ScriptedHttpServer server;
    server.script("GET", "/api/warehouses", ScriptedAnswer::json(200, kTwoWarehouses));
    ChoiceFixture f(server.url(u"/api"_s));

    // Turned down: nothing asked of the service, nothing chosen.
    f.host.confirmAnswers = {false};
    QVERIFY(!awaitTask(requireWarehouse(f.scope, f.screen, f.host)));
    QCOMPARE(f.host.confirms.size(), 1);
    QCOMPARE(f.host.confirms.first().title, u"请先选择仓库"_s);
    QCOMPARE(f.host.confirms.first().confirmLabel, u"选择仓库"_s);
    // The question comes before the list is loaded, so a refusal costs no request.
    QCOMPARE(server.requestCount(), 0);

    // Accepted: the sheet, and its choice is the current warehouse from now on.
    f.host.confirmAnswers = {true};
    f.host.choiceAnswers = {1};
    QCOMPARE(idOf(awaitTask(requireWarehouse(f.scope, f.screen, f.host))), 5);
    QCOMPARE(idOf(f.warehouse().current()), 5);
    // The choice is already saved under the key that a restart reads, with the id as text.
    QCOMPARE(f.rootPrefs->getString(u"pda_warehouse_id"_s), u"5"_s);

    // With one, no question.
    QCOMPARE(idOf(awaitTask(requireWarehouse(f.scope, f.screen, f.host))), 5);
    // Totals over all three calls: one refusal and one acceptance make two questions, and the
    // acceptance opened the single sheet. The third call added neither.
    QCOMPARE(f.host.confirms.size(), 2);
    QCOMPARE(f.host.choices.size(), 1);
}

TALLYPORT_TEST(TestCurrentWarehouse)
#include "test_current_warehouse.moc"

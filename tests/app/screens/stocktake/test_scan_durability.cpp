/*
 * Checks that counted scans survive the sudden end of the process that stored them. One engine
 * prepares a database in a temporary folder, a separate program scans against the same folder and
 * exits, and a second engine reads the count back from disk. The three must run strictly one after
 * the other, since they share one database file.
 */
#include "await_task.h"
#include "test_engine.h"
#include "test_registry.h"

#include "api/api_client.h"
#include "platform/sqlite_client.h"
#include "state/stocktake_session.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;

// Every scan the terminal acknowledged with its click is on disk, even when
// the process is gone the same instant.
class TestScanDurability : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scansClickedBeforeAKillAreKept();
};

void TestScanDurability::scansClickedBeforeAKillAreKept() {
    QTemporaryDir home;
    const QString code = u"6901234567892"_s;
    {
        // A started task's product list, as the store keeps it.
        testsupport::TestEngine engine(home.path());
        ErpApiClient api(u"http://127.0.0.1:1/api"_s);
        StocktakeSession store(api, engine.messenger());
        // The raw INSERT below needs the products table, so the store gets to work on the database
        // first.
        awaitTask(store.loadCounters());
        platform::SqliteClient client(engine.messenger());
        auto db = std::move(awaitTask(client.open(u"countwell.db"_s)).value());
        QVERIFY(awaitTask(
            db->execute(u"INSERT INTO products (id, name, sku, barcode, unit, system_qty, item_id, "
                        "scanned_qty, updated_at) VALUES (1, '可乐', 'SKU-1', ?, '瓶', 10, 101, 0, 0)"_s,
                        {code})));
        // Database, store and channels are finished in this order while the engine still exists;
        // the scope then ends it before the child starts.
        awaitTask(db->close());
        awaitTask(store.dispose());
        testsupport::drainChannels(engine.messenger());
    }

    QProcess terminal;
    terminal.setProcessChannelMode(QProcess::ForwardedChannels);
    terminal.start(QStringLiteral(SCAN_THEN_DIE), {home.path(), code, u"5"_s});
    QVERIFY(terminal.waitForFinished(30000));
    QCOMPARE(terminal.exitStatus(), QProcess::NormalExit);
    // Demands the agreed code, so a child that gave up early with another one fails here.
    QCOMPARE(terminal.exitCode(), 42);

    testsupport::TestEngine engine(home.path());
    platform::SqliteClient client(engine.messenger());
    auto db = std::move(awaitTask(client.open(u"countwell.db"_s)).value());
    const auto rows = awaitTask(db->query(u"SELECT scanned_qty FROM products WHERE id = 1"_s));
    QVERIFY(rows);
    // The row began at 0, so 5 means that none of the five scans is missing.
    QCOMPARE(rows.value().rows().first().first().toDouble(), 5.0);
    awaitTask(db->close());
    testsupport::drainChannels(engine.messenger());
}

TALLYPORT_TEST(TestScanDurability)
#include "test_scan_durability.moc"

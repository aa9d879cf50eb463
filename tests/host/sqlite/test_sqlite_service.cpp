// The SQLite service against real files, driven through its typed client.

#include "await_task.h"
#include "test_engine.h"
#include "test_files.h"
#include "test_registry.h"

#include "platform/channel_call.h"
#include "platform/lazy_database.h"
#include "platform/sqlite_client.h"

#include <engine/messenger.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using platform::SqlBatchAnswer;
using platform::SqliteClient;
using platform::SqliteDatabase;
using platform::SqlResult;
using platform::SqlRows;
using platform::SqlStatement;
using testsupport::awaitTask;
using testsupport::TestEngine;

// Evaluates `expression` once: it is usually a database call.
#define QVERIFY_OK(expression)                                                                               \
    do {                                                                                                     \
        const auto& checked_ = (expression);                                                                 \
        QVERIFY2(checked_.ok(), qPrintable(checked_.error().code + u": "_s + checked_.error().message));     \
    } while (false)

namespace {

// Only the pointer goes back to the caller, so the code and message of a failed open are logged
// here. Callers check the pointer before using it.
std::unique_ptr<SqliteDatabase> openDatabase(SqliteClient& client, const QString& name) {
    SqlResult<std::unique_ptr<SqliteDatabase>> opened = awaitTask(client.open(name));
    if (!opened)
        qWarning("open %s: %s %s", qPrintable(name), qPrintable(opened.error().code),
                 qPrintable(opened.error().message));
    return std::move(opened).value();
}

using testsupport::readFile;
using testsupport::writeFile;

// The rules on name are used by the tests: NOT NULL breaks a batch halfway and UNIQUE refuses a
// second equal name. An id left out of an INSERT is assigned by SQLite.
const QString kItemsTable =
    u"CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, qty REAL DEFAULT 0)"_s;

// Asks the service for its folder and adds the name; the file need not exist.
QString databasePath(SqliteClient& client, const QString& name) {
    return QDir(awaitTask(client.databasesPath()).value()).filePath(name);
}

// A sound database of several pages, closed again.
void writeDatabase(SqliteClient& client, const QString& name, int version = 0) {
    // A failing check in this helper records the failure but returns only from the helper, so the
    // calling test carries on.
    auto db = openDatabase(client, name);
    QVERIFY(db);
    QVERIFY_OK(awaitTask(db->execute(kItemsTable)));
    QList<SqlStatement> rows;
    // The padded names are stored in the table and again in the index behind UNIQUE, which makes
    // the file large enough for spoil() to cut and scramble. The lazy database test counts on
    // exactly 300 rows.
    for (int i = 0; i < 300; ++i)
        rows.append(SqlStatement{u"INSERT INTO items (name, qty) VALUES (?, ?)"_s,
                                 {QString(u"商品 %1 "_s.arg(i) + QString(40, u'x')), i}});
    QVERIFY_OK(awaitTask(db->batch(rows)));
    // A new database already has version 0, so only other values need writing.
    if (version != 0)
        QVERIFY_OK(awaitTask(db->setVersion(version)));
    // Closing the last connection folds the write-ahead log into the main file, so reading that
    // one file afterwards gives the whole database.
    QVERIFY_OK(awaitTask(db->close()));
}

// Leaves `name` unusable the way `damage` says and gives the bytes it left
// (empty for a folder).
QByteArray spoil(SqliteClient& client, const QString& name, const QString& damage) {
    const QString path = databasePath(client, name);
    // A fixed seed gives the same damage on every run, so a failure can be repeated.
    QRandomGenerator random(20240102);
    QByteArray bytes;
    if (damage == u"folder"_s) {
        QDir().mkpath(path);
        return bytes;
    }
    if (damage == u"random bytes"_s) {
        bytes.resize(64 * 1024);
        for (char& byte : bytes)
            byte = char(random.bounded(256));
    } else {
        // Starts from a sound database, so that the file differs from a good one only by the
        // damage done below.
        writeDatabase(client, name);
        bytes = readFile(path);
        // Eight pages of 4096 bytes are the least that leaves something worth cutting. A smaller
        // file would make the damage mean something else, hence the warning.
        if (!bytes.startsWith("SQLite format 3") || bytes.size() < 8 * 4096)
            qWarning("not the database expected: %lld bytes", qlonglong(bytes.size()));
        // Half of a file of whole 4096-byte pages plus 1000 bytes never ends on a page boundary:
        // 40960 bytes become 21480, five pages and a piece of a sixth. The other branch leaves the
        // first 100 bytes, SQLite's file header, so the file still looks like a database until its
        // schema is read.
        if (damage == u"truncated"_s) {
            // A copy cut off halfway, as a full disk or a pulled card leaves it.
            bytes.truncate(bytes.size() / 2 + 1000);
        } else {
            // Keep the header, scramble the rest of the first page (the schema).
            for (qsizetype i = 100; i < 4096 && i < bytes.size(); ++i)
                bytes[i] = char(random.bounded(256));
        }
    }
    if (!writeFile(path, bytes))
        qWarning("could not write %s", qPrintable(path));
    // The exact bytes now on disk; tests compare them with the file later to show that it was left
    // alone or moved unchanged.
    return bytes;
}

// A missing file gives a value that equals no real mode, so the permission checks also fail when
// the file is not there.
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

// Lets a test create files as under the loosest umask, and puts it back.
struct OpenUmask {
    // Applies to the whole process, including any thread on which the service creates database
    // files.
    OpenUmask()
        : previous(::umask(0)) {}
    ~OpenUmask() { ::umask(previous); }
    mode_t previous;
};

// Calls the channel directly and returns the raw reply, so tests can look at the error code as
// well as the value. The name is relative to the databases folder.
engine::MethodReply setAside(TestEngine& engine, const QString& name) {
    return awaitTask(platform::callChannel(engine.messenger(), u"tallyport/sqlite"_s, u"setAside"_s,
                                           QVariantMap{{u"path"_s, name}}));
}

// The pattern also matches the journals moved along with a database: one set aside with its -wal
// and -shm counts as three files.
QStringList setAsideFiles(const QString& folder, const QString& name) {
    return QDir(folder).entryList({name + u".corrupt-*"_s}, QDir::Files, QDir::Name);
}

} // namespace

class TestSqliteService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connectionSettings_data();
    void connectionSettings();
    void versionRoundTrip();
    void migrateRunsStepsAtomically();
    void batchIsAllOrNothing();
    void boundArgumentsRoundTrip_data();
    void boundArgumentsRoundTrip();
    void concurrentFirstOpensShareOneHandle();
    void dataSurvivesCloseAndReopen();
    void badStatementAnswersError_data();
    void badStatementAnswersError();
    void unusableFileAnswersDamagedAndIsLeftAlone_data();
    void unusableFileAnswersDamagedAndIsLeftAlone();
    void setAsideMovesTheFileWithItsJournals();
    void lazyDatabaseReplacesOnlyAnUnusableFile_data();
    void lazyDatabaseReplacesOnlyAnUnusableFile();
    void databasesAreTheUsersAlone();
    void shutdownWithRequestsInFlight();
};

void TestSqliteService::connectionSettings_data() {
    QTest::addColumn<QString>("pragma");
    QTest::addColumn<QVariant>("expected");
    // WAL + FULL: an acknowledged write survives a crash or a power cut.
    QTest::newRow("journal") << u"PRAGMA journal_mode"_s << QVariant(u"wal"_s);
    // SQLite answers with a number: 2 is FULL. With 1, NORMAL, a power cut in WAL mode could lose
    // the latest commits.
    QTest::newRow("synchronous") << u"PRAGMA synchronous"_s << QVariant(qlonglong(2));
    // SQLite normally leaves foreign keys off and the setting belongs to a connection, so it has
    // to be made on each open.
    QTest::newRow("foreign keys") << u"PRAGMA foreign_keys"_s << QVariant(qlonglong(1));
}

void TestSqliteService::connectionSettings() {
    QFETCH(QString, pragma);
    QFETCH(QVariant, expected);
    TestEngine engine;
    SqliteClient client(engine.messenger());
    auto db = openDatabase(client, u"settings.db"_s);
    QVERIFY(db);
    const SqlResult<SqlRows> rows = awaitTask(db->query(pragma));
    QVERIFY_OK(rows);
    QCOMPARE(rows.value().value(0, 0), expected);

    const SqlResult<SqlRows> busy = awaitTask(db->query(u"PRAGMA busy_timeout"_s));
    // Only the sign matters: with 0 a locked database would give an error at once instead of
    // waiting.
    QVERIFY(busy.value().value(0, 0).toLongLong() > 0);
}

// A new database reports version 0; the number set afterwards must be stored in the file, as the
// second engine has nothing else to read it from.
void TestSqliteService::versionRoundTrip() {
    QTemporaryDir home;
    {
        TestEngine engine(home.path());
        SqliteClient client(engine.messenger());
        auto db = openDatabase(client, u"versions.db"_s);
        QVERIFY(db);
        QCOMPARE(awaitTask(db->version()).value(), 0);
        QVERIFY_OK(awaitTask(db->setVersion(2)));
        QCOMPARE(awaitTask(db->version()).value(), 2);
        QVERIFY_OK(awaitTask(db->close()));
    }
    TestEngine engine(home.path());
    SqliteClient client(engine.messenger());
    auto db = openDatabase(client, u"versions.db"_s);
    QVERIFY(db);
    const SqlResult<int> version = awaitTask(db->version());
    QVERIFY_OK(version);
    QCOMPARE(version.value(), 2);
}

// Checks that a migration runs all its steps or none, and that it does not run again once the
// version is reached.
void TestSqliteService::migrateRunsStepsAtomically() {
    TestEngine engine;
    SqliteClient client(engine.messenger());
    auto db = openDatabase(client, u"schema.db"_s);
    QVERIFY(db);

    // Records the version the steps were asked for, which shows both the starting point and how
    // often they were requested.
    QList<int> askedFrom;
    // Builds the statements for one starting version: from 0 the table is created and then
    // altered, from 1 it is only altered.
    const auto steps = [&askedFrom](int from) {
        askedFrom.append(from);
        QList<SqlStatement> statements;
        if (from < 1)
            statements.append({kItemsTable});
        statements.append({u"ALTER TABLE items ADD COLUMN item_id INTEGER"_s});
        return statements;
    };
    SqlResult<int> migrated = awaitTask(db->migrate(2, steps));
    QVERIFY_OK(migrated);
    QCOMPARE(migrated.value(), 2);
    // Uses the added column, because the version number alone would not show that the ALTER ran.
    QVERIFY_OK(awaitTask(db->execute(u"INSERT INTO items (name, item_id) VALUES (?, ?)"_s, {u"a"_s, 5})));

    // Already there: no step runs again.
    migrated = awaitTask(db->migrate(2, steps));
    QCOMPARE(migrated.value(), 2);
    // Still a single entry after the second call: at the target version the step function is not
    // even asked.
    QCOMPARE(askedFrom, QList<int>{0});

    // A failing step leaves neither the version nor any earlier step behind.
    const auto failing = [](int) {
        // The first statement is valid and the second names a missing table, so there is something
        // to undo when the failure comes.
        return QList<SqlStatement>{{u"CREATE TABLE extra (x)"_s}, {u"ALTER TABLE missing ADD COLUMN y"_s}};
    };
    migrated = awaitTask(db->migrate(3, failing));
    QVERIFY(!migrated.ok());
    QCOMPARE(migrated.error().code, u"sqliteError"_s);
    QCOMPARE(awaitTask(db->version()).value(), 2);
    const SqlResult<SqlRows> extra =
        awaitTask(db->query(u"SELECT count(*) FROM sqlite_schema WHERE name = ?"_s, {u"extra"_s}));
    // No table named extra in the schema means that the CREATE TABLE was rolled back along with
    // the version.
    QCOMPARE(extra.value().value(0, 0).toInt(), 0);
}

void TestSqliteService::batchIsAllOrNothing() {
    TestEngine engine;
    SqliteClient client(engine.messenger());
    auto db = openDatabase(client, u"batch.db"_s);
    QVERIFY(db);
    QVERIFY_OK(awaitTask(db->execute(kItemsTable)));
    QVERIFY_OK(awaitTask(db->execute(u"INSERT INTO items (id, name, qty) VALUES (1, 'kept', 3)"_s)));
    // Not the count of the INSERT before it.
    const SqlResult<platform::SqlChange> created =
        awaitTask(db->execute(u"CREATE INDEX idx_qty ON items (qty)"_s));
    QVERIFY_OK(created);
    // SQLite's own change counter is not reset by a CREATE INDEX and would still show 1 from the
    // row inserted just before.
    QCOMPARE(created.value().changes, qint64(0));

    // The third statement breaks NOT NULL: the first two must not stay.
    SqlResult<QList<SqlBatchAnswer>> failed = awaitTask(db->batch({
        {u"DELETE FROM items"_s},
        {u"INSERT INTO items (id, name) VALUES (?, ?)"_s, {2, u"b"_s}},
        {u"INSERT INTO items (id, name) VALUES (?, ?)"_s, {3, QVariant()}},
    }));
    QVERIFY(!failed.ok());
    QCOMPARE(failed.error().code, u"sqliteError"_s);
    QVERIFY2(failed.error().message.contains(u"NOT NULL"_s), qPrintable(failed.error().message));
    SqlResult<SqlRows> rows = awaitTask(db->query(u"SELECT id, name, qty FROM items ORDER BY id"_s));
    QVERIFY_OK(rows);
    // The DELETE had already run when the third statement failed, so finding the row again shows a
    // real rollback.
    QCOMPARE(rows.value().size(), 1);
    QCOMPARE(rows.value().value(0, u"name"_s), QVariant(u"kept"_s));

    // Replace-on-conflict inside one batch, with a query answering rows.
    SqlResult<QList<SqlBatchAnswer>> done = awaitTask(db->batch({
        {u"INSERT OR REPLACE INTO items (id, name, qty) VALUES (?, ?, ?)"_s, {1, u"kept"_s, 7.5}},
        {u"INSERT OR REPLACE INTO items (id, name, qty) VALUES (?, ?, ?)"_s, {9, u"new"_s, 1}},
        {u"SELECT id, qty FROM items ORDER BY id"_s, {}, true},
    }));
    QVERIFY_OK(done);
    // One answer per statement, in the order given: change for those that write, rows for the one
    // marked true.
    QCOMPARE(done.value().size(), 3);
    QCOMPARE(done.value().at(1).change.changes, qint64(1));
    QCOMPARE(done.value().at(1).change.lastInsertId, qint64(9));
    const SqlRows& selected = done.value().at(2).rows;
    QCOMPARE(selected.columns(), (QStringList{u"id"_s, u"qty"_s}));
    // Ids 1 and 9: the first statement replaced the existing row instead of adding one, and its
    // qty went from 3 to 7.5.
    QCOMPARE(selected.size(), 2);
    QCOMPARE(selected.value(0, u"qty"_s), QVariant(7.5));
    // A row comes as pairs of column name and value, in the order of the SELECT.
    const QList<std::pair<QString, QVariant>> second = selected.row(1);
    QCOMPARE(second.size(), 2);
    QCOMPARE(second.at(0).first, u"id"_s);
    QCOMPARE(second.at(0).second, QVariant(qlonglong(9)));

    // A batch may not end its own transaction halfway.
    failed = awaitTask(db->batch({{u"DELETE FROM items"_s}, {u"COMMIT"_s}}));
    // A COMMIT let through would make the DELETE permanent and take the rest of the batch out of
    // its transaction. It is refused as a bad call, and both rows are still there afterwards.
    QCOMPARE(failed.error().code, u"badArguments"_s);
    QCOMPARE(awaitTask(db->query(u"SELECT count(*) FROM items"_s)).value().value(0, 0).toInt(), 2);
}

// Each row gives the value bound, the value expected back and the storage type SQLite must report.
// The first two differ where SQLite has no type of its own for what was sent.
void TestSqliteService::boundArgumentsRoundTrip_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("storedAs");

    QTest::newRow("quotes") << QVariant(u"O'Brien said \"hi\"; -- not a comment"_s)
                            << QVariant(u"O'Brien said \"hi\"; -- not a comment"_s) << u"text"_s;
    // Bound values are never parsed as SQL, so this text must come back unchanged and the table
    // must still be there to read it from.
    QTest::newRow("injection") << QVariant(u"x'); DROP TABLE t; --"_s) << QVariant(u"x'); DROP TABLE t; --"_s)
                               << u"text"_s;
    QTest::newRow("chinese") << QVariant(u"仓立达·盘点机 蒙牛纯牛奶250ml"_s)
                             << QVariant(u"仓立达·盘点机 蒙牛纯牛奶250ml"_s) << u"text"_s;
    // QString() is a null string in Qt but has to be stored as text of no length. Only the invalid
    // QVariant in the next row becomes SQL NULL.
    QTest::newRow("empty text") << QVariant(QString()) << QVariant(QString()) << u"text"_s;
    QTest::newRow("null") << QVariant() << QVariant() << u"null"_s;
    // A value this large would lose its last digits if it passed through a double on the way.
    QTest::newRow("int64 max") << QVariant(std::numeric_limits<qlonglong>::max())
                               << QVariant(std::numeric_limits<qlonglong>::max()) << u"integer"_s;
    // Goes in as an int and comes back as qlonglong, since SQLite's integers are 64 bits wide.
    QTest::newRow("negative int") << QVariant(-42) << QVariant(qlonglong(-42)) << u"integer"_s;
    QTest::newRow("real") << QVariant(3.25) << QVariant(3.25) << u"real"_s;
    // SQLite has no boolean type, so true is stored as 1 and read back as a number.
    QTest::newRow("bool") << QVariant(true) << QVariant(qlonglong(1)) << u"integer"_s;
    // The length is given because the first byte is already NUL; without it the array would be
    // empty.
    QTest::newRow("blob with NUL") << QVariant(QByteArray("\x00\x01'\xff", 4))
                                   << QVariant(QByteArray("\x00\x01'\xff", 4)) << u"blob"_s;
    QTest::newRow("empty blob") << QVariant(QByteArray("")) << QVariant(QByteArray("")) << u"blob"_s;
}

void TestSqliteService::boundArgumentsRoundTrip() {
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    QFETCH(QString, storedAs);
    TestEngine engine;
    SqliteClient client(engine.messenger());
    auto db = openDatabase(client, u"values.db"_s);
    QVERIFY(db);
    // A column without a declared type has no affinity, so SQLite keeps each value in the type it
    // was bound as and typeof() shows that type.
    QVERIFY_OK(awaitTask(db->execute(u"CREATE TABLE t (v)"_s)));
    QVERIFY_OK(awaitTask(db->execute(u"INSERT INTO t (v) VALUES (?)"_s, {value})));

    const SqlResult<SqlRows> rows = awaitTask(db->query(u"SELECT v, typeof(v) FROM t"_s));
    QVERIFY_OK(rows);
    QCOMPARE(rows.value().size(), 1);
    const QVariant stored = rows.value().value(0, 0);
    QCOMPARE(rows.value().value(0, 1).toString(), storedAs);
    // Compared on its own because QVariant can treat values of different numeric types as equal.
    QCOMPARE(stored.typeId(), expected.typeId());
    QCOMPARE(stored, expected);

    // Found again when used as a bound WHERE argument.
    if (!expected.isNull()) {
        // NULL is left out, as v = NULL is never true in SQL.
        const SqlResult<SqlRows> found =
            awaitTask(db->query(u"SELECT count(*) FROM t WHERE v = ?"_s, {value}));
        QCOMPARE(found.value().value(0, 0).toInt(), 1);
    }
}

// Two clients of one file must share one connection, and each open must be matched by its own
// release before the file is closed.
void TestSqliteService::concurrentFirstOpensShareOneHandle() {
    TestEngine engine;
    SqliteClient client(engine.messenger());
    // Both requests leave before either is answered.
    auto first = client.open(u"shared.db"_s);
    // Started before the first is awaited, so the service has to handle an open for a file whose
    // first open may still be under way.
    auto second = client.open(u"shared.db"_s);
    SqlResult<std::unique_ptr<SqliteDatabase>> a = awaitTask(std::move(first));
    SqlResult<std::unique_ptr<SqliteDatabase>> b = awaitTask(std::move(second));
    QVERIFY_OK(a);
    QVERIFY_OK(b);
    QCOMPARE(a.value()->id(), b.value()->id());
    const int id = a.value()->id();

    // Each open is counted: the first close leaves the other user working.
    QVERIFY_OK(awaitTask(a.value()->execute(kItemsTable)));
    QVERIFY_OK(awaitTask(a.value()->close()));
    QVERIFY_OK(awaitTask(b.value()->execute(u"INSERT INTO items (name) VALUES (?)"_s, {u"still open"_s})));
    // This object refuses work after its own close, although the connection is still open for b.
    QVERIFY(!awaitTask(a.value()->query(u"SELECT 1"_s)).ok());

    // Dropped without close(): its share is released all the same.
    std::unique_ptr<SqliteDatabase> third = openDatabase(client, u"shared.db"_s);
    QVERIFY(third);
    // The same id again: opening while b still holds the database joins the existing connection.
    QCOMPARE(third->id(), id);
    third.reset();

    // Must be the last share. If dropping third had not released its own, the database would stay
    // open and the query below would succeed.
    QVERIFY_OK(awaitTask(b.value()->close()));
    // Asks the service itself with the old id, because the closed client objects refuse on their
    // own and would prove nothing about the connection.
    const engine::MethodReply afterLast =
        awaitTask(platform::callChannel(engine.messenger(), u"tallyport/sqlite"_s, u"query"_s,
                                        QVariantMap{{u"id"_s, id}, {u"sql"_s, u"SELECT 1"_s}}));
    QVERIFY(afterLast.isError());
    QCOMPARE(afterLast.error().code, u"notOpen"_s);
}

// Writes rows, closes, and reads them through a new engine on the same home, watching the
// write-ahead log to tell a real close from one that only drops the handle.
void TestSqliteService::dataSurvivesCloseAndReopen() {
    QTemporaryDir home;
    QString walFile;
    {
        TestEngine engine(home.path());
        SqliteClient client(engine.messenger());
        auto db = openDatabase(client, u"erp_offline_queue.db"_s);
        QVERIFY(db);
        QVERIFY_OK(awaitTask(db->execute(kItemsTable)));
        for (int i = 0; i < 3; ++i)
            QVERIFY_OK(awaitTask(db->execute(u"INSERT INTO items (name, qty) VALUES (?, ?)"_s,
                                             {u"商品%1"_s.arg(i), i * 1.5})));
        walFile = QDir(awaitTask(client.databasesPath()).value()).filePath(u"erp_offline_queue.db-wal"_s);
        // Shows that the log exists while the database is open, so that its absence after the
        // close means something.
        QVERIFY(QFile::exists(walFile));
        QVERIFY_OK(awaitTask(db->close()));
        // Closing the last user really closes the file: SQLite folds the log back in.
        QVERIFY(!QFile::exists(walFile));
    }
    TestEngine engine(home.path());
    SqliteClient client(engine.messenger());
    auto db = openDatabase(client, u"erp_offline_queue.db"_s);
    QVERIFY(db);
    const SqlResult<SqlRows> rows = awaitTask(db->query(u"SELECT name, qty FROM items ORDER BY id"_s));
    QVERIFY_OK(rows);
    QCOMPARE(rows.value().size(), 3);
    QCOMPARE(rows.value().value(2, u"name"_s), QVariant(u"商品2"_s));
    // The row for i = 2 was stored with qty 2 * 1.5 = 3.0.
    QCOMPARE(rows.value().value(2, u"qty"_s), QVariant(3.0));
}

// The sqliteError rows expect wording from SQLite itself; the badArguments rows are refused for
// the way the call is made. The message only has to contain the given piece of text.
void TestSqliteService::badStatementAnswersError_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("syntax") << u"SELEC name FROM items"_s << QVariantList{} << u"sqliteError"_s
                            << u"syntax error"_s;
    QTest::newRow("unknown table") << u"SELECT * FROM nowhere"_s << QVariantList{} << u"sqliteError"_s
                                   << u"no such table"_s;
    // The test inserts 'dup' beforehand, so this is the second one.
    QTest::newRow("constraint") << u"INSERT INTO items (name) VALUES (?)"_s << QVariantList{u"dup"_s}
                                << u"sqliteError"_s << u"UNIQUE"_s;
    // SQLite itself treats a parameter without a value as NULL and would store the row, so the
    // count has to be checked separately.
    QTest::newRow("too few arguments")
        << u"INSERT INTO items (name, qty) VALUES (?, ?)"_s << QVariantList{u"x"_s} << u"badArguments"_s
        << u"takes 2 arguments, 1 given"_s;
    // Only the first would run: refused instead of half done.
    QTest::newRow("two statements") << u"INSERT INTO items (name) VALUES ('a'); DROP TABLE items"_s
                                    << QVariantList{} << u"badArguments"_s << u"One statement"_s;
    // The message must name the type, which tells the caller which argument to change.
    QTest::newRow("unsupported type") << u"INSERT INTO items (name) VALUES (?)"_s
                                      << QVariantList{QDate(2024, 1, 2)} << u"badArguments"_s << u"QDate"_s;
}

void TestSqliteService::badStatementAnswersError() {
    QFETCH(QString, sql);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, code);
    QFETCH(QString, message);
    TestEngine engine;
    SqliteClient client(engine.messenger());
    auto db = openDatabase(client, u"bad.db"_s);
    QVERIFY(db);
    QVERIFY_OK(awaitTask(db->execute(kItemsTable)));
    QVERIFY_OK(awaitTask(db->execute(u"INSERT INTO items (name) VALUES ('dup')"_s)));

    // Writing statements are sent through query() as well, so one call serves every row.
    const SqlResult<SqlRows> answer = awaitTask(db->query(sql, arguments));
    QVERIFY(!answer.ok());
    QCOMPARE(answer.error().code, code);
    QVERIFY2(answer.error().message.contains(message), qPrintable(answer.error().message));

    // The connection is still fine, and nothing of the refused statement ran.
    const SqlResult<SqlRows> count = awaitTask(db->query(u"SELECT count(*) FROM items"_s));
    QVERIFY_OK(count);
    // Only 'dup' is left. An INSERT that had run would make the count 2, and a DROP TABLE would
    // make this query fail.
    QCOMPARE(count.value().value(0, 0).toInt(), 1);
}

void TestSqliteService::unusableFileAnswersDamagedAndIsLeftAlone_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("code");
    QTest::newRow("random bytes") << u"random bytes"_s << u"damaged"_s;
    // spoil() has no branch named "schema page"; the name falls through to its last case, which
    // scrambles the first page.
    QTest::newRow("damaged schema page") << u"schema page"_s << u"damaged"_s;
    QTest::newRow("truncated") << u"truncated"_s << u"damaged"_s;
    // Nothing wrong with any bytes: not a reason to move anything.
    QTest::newRow("a folder in its place") << u"folder"_s << u"openFailed"_s;
}

// Opening must report the damage and do nothing about it: the file keeps its bytes and its name,
// so whoever asked can decide.
void TestSqliteService::unusableFileAnswersDamagedAndIsLeftAlone() {
    QFETCH(QString, damage);
    QFETCH(QString, code);
    TestEngine engine;
    SqliteClient client(engine.messenger());
    const QString path = databasePath(client, u"countwell.db"_s);
    const QByteArray bytes = spoil(client, u"countwell.db"_s, damage);

    // The second attempt shows that a failed open neither changes the file nor leaves anything
    // behind that alters the answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const SqlResult<std::unique_ptr<SqliteDatabase>> opened = awaitTask(client.open(u"countwell.db"_s));
        QVERIFY(!opened.ok());
        QCOMPARE(opened.error().code, code);
        QVERIFY(!opened.error().message.isEmpty());
    }
    if (damage == u"folder"_s)
        QVERIFY(QFileInfo(path).isDir());
    else
        QCOMPARE(readFile(path), bytes);
    // Moving a file away is a separate request, never a side effect of opening.
    QVERIFY(setAsideFiles(QFileInfo(path).absolutePath(), u"countwell.db"_s).isEmpty());
}

// Setting aside renames a database together with its journals, refuses while it is open, and never
// overwrites an earlier one.
void TestSqliteService::setAsideMovesTheFileWithItsJournals() {
    TestEngine engine;
    SqliteClient client(engine.messenger());
    const QString folder = awaitTask(client.databasesPath()).value();
    const QString path = databasePath(client, u"queue.db"_s);
    writeDatabase(client, u"queue.db"_s);

    // Not while anyone has it open.
    auto db = openDatabase(client, u"queue.db"_s);
    QVERIFY(db);
    // Moving a file under an open connection would leave that connection writing to the moved
    // copy.
    QCOMPARE(setAside(engine, u"queue.db"_s).error().code, u"inUse"_s);
    QVERIFY_OK(awaitTask(db->close()));
    QCOMPARE(setAside(engine, u"nothing.db"_s).error().code, u"notFound"_s);

    // Journal files of a crashed run: they belong to the old bytes, and a
    // log left behind would be read into the fresh database.
    QVERIFY(writeFile(path + u"-wal"_s, QByteArray(4096, 'w')));
    // Different sizes and filler letters, so a mix-up of the two journals would show in the
    // comparison.
    QVERIFY(writeFile(path + u"-shm"_s, QByteArray(32768, 's')));
    const QByteArray bytes = readFile(path);
    const engine::MethodReply first = setAside(engine, u"queue.db"_s);
    QVERIFY2(!first.isError(), qPrintable(first.error().code + u" "_s + first.error().message));
    // The reply gives the new name, so the test need not guess the time in it.
    const QString name = first.value().toMap().value(u"name"_s).toString();
    QVERIFY2(QRegularExpression(u"^queue\\.db\\.corrupt-\\d{8}-\\d{6}$"_s).match(name).hasMatch(),
             qPrintable(name));
    QCOMPARE(first.value().toMap().value(u"path"_s).toString(), QDir(folder).filePath(name));
    QCOMPARE(readFile(QDir(folder).filePath(name)), bytes);
    // The suffix comes after the new name because SQLite looks for a journal at the database's
    // full name plus -wal or -shm.
    QCOMPARE(readFile(QDir(folder).filePath(name + u"-wal"_s)), QByteArray(4096, 'w'));
    QCOMPARE(readFile(QDir(folder).filePath(name + u"-shm"_s)), QByteArray(32768, 's'));
    for (const QString& gone : QStringList{path, path + u"-wal"_s, path + u"-shm"_s})
        QVERIFY2(!QFileInfo::exists(gone), qPrintable(gone));

    // The name is free for a fresh database.
    db = openDatabase(client, u"queue.db"_s);
    QVERIFY(db);
    QCOMPARE(awaitTask(db->version()).value(), 0);
    // The old database also had version 0, so the empty schema is the real proof of a new file:
    // the old one contained the items table.
    QCOMPARE(awaitTask(db->query(u"SELECT count(*) FROM sqlite_schema"_s)).value().value(0, 0).toInt(), 0);
    QVERIFY_OK(awaitTask(db->close()));

    // A second one in the same second does not overwrite the first.
    const engine::MethodReply second = setAside(engine, u"queue.db"_s);
    QVERIFY(!second.isError());
    // Both requests may fall within the same second, when the time alone would give the same name
    // twice.
    QVERIFY(second.value().toMap().value(u"name"_s).toString() != name);
    // Three files from the first time, the database with its -wal and -shm, and one from the
    // second, which was closed properly and had no journals.
    QCOMPARE(setAsideFiles(folder, u"queue.db"_s).size(), 4);
    QCOMPARE(readFile(QDir(folder).filePath(name)), bytes);
}

// The first two rows are made by spoil(), the other two by the test itself. The flag says whether
// the old file must be moved away.
void TestSqliteService::lazyDatabaseReplacesOnlyAnUnusableFile_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("setAside");
    QTest::newRow("truncated") << u"truncated"_s << true;
    QTest::newRow("random bytes") << u"random bytes"_s << true;
    QTest::newRow("from a newer build") << u"newer"_s << true;
    // A full disk, a busy file: the data is sound and must stay.
    QTest::newRow("preparing fails on a sound file") << u"prepare fails"_s << false;
}

// A file that is damaged or too new is replaced by a fresh one and reported once; a sound file
// stays where it is even when preparing it fails.
void TestSqliteService::lazyDatabaseReplacesOnlyAnUnusableFile() {
    QFETCH(QString, damage);
    QFETCH(bool, setAside);
    constexpr int kKnownVersion = 3;
    TestEngine engine;
    SqliteClient client(engine.messenger());
    const QString folder = awaitTask(client.databasesPath()).value();
    const QString path = databasePath(client, u"store.db"_s);
    QByteArray bytes;
    if (damage == u"newer"_s) {
        // Version 4 where only 3 is known, as after going back to an older program.
        writeDatabase(client, u"store.db"_s, kKnownVersion + 1);
        bytes = readFile(path);
    } else if (damage == u"prepare fails"_s) {
        writeDatabase(client, u"store.db"_s, kKnownVersion);
        bytes = readFile(path);
    } else {
        bytes = spoil(client, u"store.db"_s, damage);
    }
    QVERIFY(!bytes.isEmpty());

    // Captured by reference, so the test can make preparing succeed later without building a new
    // LazyDatabase.
    bool failPrepare = damage == u"prepare fails"_s;
    int prepared = 0;
    platform::LazyDatabase lazy(engine.messenger(), u"store.db"_s,
                                [&failPrepare, &prepared](SqliteDatabase& db) -> QCoro::Task<bool> {
                                    ++prepared;
                                    if (failPrepare)
                                        co_return false;
                                    // Ignores the starting version, which works because the steps
                                    // are needed only for an empty file. The sound file is already
                                    // at version 3, and a second CREATE TABLE items would fail.
                                    SqliteDatabase::MigrationSteps steps = [](int) {
                                        return QList<SqlStatement>{{kItemsTable}};
                                    };
                                    const SqlResult<int> migrated =
                                        co_await db.migrate(kKnownVersion, std::move(steps));
                                    // Success means exactly the known version; any other number
                                    // counts as not prepared.
                                    co_return migrated.ok() && migrated.value() == kKnownVersion;
                                });
    std::shared_ptr<SqliteDatabase> db = awaitTask(lazy.get());
    auto& notices = platform::SetAsideNotices::of(engine.messenger());
    // Taking the notices also clears them, so the later calls to take() show only what has been
    // added since.
    const QList<platform::SetAsideDatabase> told = notices.take();
    const QStringList moved = setAsideFiles(folder, u"store.db"_s);

    if (!setAside) {
        QVERIFY(!db);
        QVERIFY(told.isEmpty());
        QVERIFY(moved.isEmpty());
        QCOMPARE(readFile(path), bytes);
        // Tried again by the next use, and the counts are all there.
        failPrepare = false;
        // The failure must not be remembered: the same object opens the database on the next
        // request, and all 300 rows are still there.
        db = awaitTask(lazy.get());
        QVERIFY(db);
        QCOMPARE(awaitTask(db->query(u"SELECT count(*) FROM items"_s)).value().value(0, 0).toInt(), 300);
        QVERIFY(notices.take().isEmpty());
        awaitTask(lazy.close());
        return;
    }

    QVERIFY(db);
    // A newer file can be opened, so preparing runs on it and again on its replacement: 2. A
    // damaged one fails to open, so only the replacement is prepared: 1.
    QCOMPARE(prepared, damage == u"newer"_s ? 2 : 1);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(readFile(QDir(folder).filePath(moved.first())), bytes);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().fileName, u"store.db"_s);
    QCOMPARE(told.first().setAsideName(), moved.first());
    QCOMPARE(told.first().setAsidePath, QDir(folder).filePath(moved.first()));
    QCOMPARE(told.first().reason, damage == u"newer"_s ? platform::SetAsideDatabase::Reason::newerSchema
                                                       : platform::SetAsideDatabase::Reason::damaged);

    // The fresh database works, and nothing more is told.
    QCOMPARE(awaitTask(db->version()).value(), kKnownVersion);
    QVERIFY_OK(awaitTask(db->execute(u"INSERT INTO items (name) VALUES (?)"_s, {u"新"_s})));
    // One row, the one just inserted: nothing was carried over from the old file.
    QCOMPARE(awaitTask(db->query(u"SELECT count(*) FROM items"_s)).value().value(0, 0).toInt(), 1);
    // Once open, the same database object is handed out again instead of a new one.
    QCOMPARE(awaitTask(lazy.get()).get(), db.get());
    QVERIFY(notices.take().isEmpty());
    awaitTask(lazy.close());
}

// Files left readable by others must be narrowed, and new ones must be made for the owner alone
// whatever the umask is.
void TestSqliteService::databasesAreTheUsersAlone() {
    QTemporaryDir home;
    testsupport::useTestHome(home.path());
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // What an earlier build left: a folder and a database others could read.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    const QString old = QDir(folder).filePath(u"old.db"_s);
    // An empty file is a valid, empty database to SQLite, so it opens normally and only its mode
    // is in question.
    QVERIFY(writeFile(old, {}));
    QVERIFY(writeFile(old + u"-wal"_s, {}));
    for (const QString& file : QStringList{old, old + u"-wal"_s})
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);

    // Set before the engine starts, so that any file made without an explicit mode would show up
    // as readable by others.
    const OpenUmask everyoneMayRead;
    TestEngine engine(home.path());
    // The folder is narrowed when the engine starts, before any database is opened.
    QCOMPARE(modeOf(folder), mode_t(0700));
    SqliteClient client(engine.messenger());
    auto oldDb = openDatabase(client, u"old.db"_s);
    QVERIFY(oldDb);
    QCOMPARE(modeOf(old), mode_t(0600));

    auto fresh = openDatabase(client, u"fresh.db"_s);
    QVERIFY(fresh);
    // The write makes SQLite create the -wal and -shm files whose modes are checked below.
    QVERIFY_OK(awaitTask(fresh->execute(kItemsTable)));
    const QString path = QDir(folder).filePath(u"fresh.db"_s);
    for (const QString& file : QStringList{path, path + u"-wal"_s, path + u"-shm"_s, old + u"-wal"_s})
        QVERIFY2(modeOf(file) == mode_t(0600), qPrintable(u"%1: %2"_s.arg(file).arg(modeOf(file), 0, 8)));
    // Both databases stay open until here, because closing the last connection removes the -wal
    // files that the loop has to look at.
    QVERIFY_OK(awaitTask(fresh->close()));
    QVERIFY_OK(awaitTask(oldDb->close()));
}

// Destroys the engine while large batches are under way, then reopens the file to see that no
// batch was stored in part.
void TestSqliteService::shutdownWithRequestsInFlight() {
    QTemporaryDir home;
    // Declared outside the block so that it outlives its engine.
    std::unique_ptr<SqliteDatabase> survivor;
    {
        auto engine = std::make_unique<TestEngine>(home.path());
        SqliteClient client(engine->messenger());
        survivor = openDatabase(client, u"busy.db"_s);
        QVERIFY(survivor);
        QVERIFY_OK(awaitTask(survivor->execute(kItemsTable)));

        QVariantList operations;
        for (int i = 0; i < 2000; ++i)
            operations.append(QVariantMap{{u"sql"_s, u"INSERT INTO items (name) VALUES (?)"_s},
                                          {u"arguments"_s, QVariantList{u"row %1"_s.arg(i)}}});
        // Built by hand for the raw channel call below, which needs the id of the open database.
        const QVariantMap batch{{u"id"_s, survivor->id()}, {u"operations"_s, operations}};
        // Sent and never waited for: the engine goes while the worker is busy.
        engine->messenger().invokeMethod(u"tallyport/sqlite"_s, u"batch"_s, batch);
        // Repeats the same names, so if the first batch was stored, UNIQUE makes this one fail and
        // roll back as a whole. That leaves 0 or 2000 rows.
        engine->messenger().invokeMethod(u"tallyport/sqlite"_s, u"batch"_s, batch);
        engine.reset();
    }
    // Its engine is gone; dropping it must not reach for the dead messenger.
    survivor.reset();

    TestEngine engine(home.path());
    SqliteClient client(engine.messenger());
    auto db = openDatabase(client, u"busy.db"_s);
    QVERIFY(db);
    const SqlResult<SqlRows> count = awaitTask(db->query(u"SELECT count(*) FROM items"_s));
    QVERIFY_OK(count);
    // Whole batches or nothing, never a part of one.
    QCOMPARE(count.value().value(0, 0).toInt() % 2000, 0);
}

TALLYPORT_GUILESS_TEST(TestSqliteService)
#include "test_sqlite_service.moc"

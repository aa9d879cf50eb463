// The SQLite service against real files, driven through its typed client.

#include "await_task.h"
#include "test_engine.h"

#include "platform/channel_call.h"
#include "platform/sqlite_client.h"

#include <engine/messenger.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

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

std::unique_ptr<SqliteDatabase> openDatabase(SqliteClient& client, const QString& name) {
    SqlResult<std::unique_ptr<SqliteDatabase>> opened = awaitTask(client.open(name));
    if (!opened)
        qWarning("open %s: %s %s", qPrintable(name), qPrintable(opened.error().code),
                 qPrintable(opened.error().message));
    return std::move(opened).value();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

const QString kItemsTable =
    u"CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, qty REAL DEFAULT 0)"_s;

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
    void corruptFileFailsToOpenAndIsLeftAlone_data();
    void corruptFileFailsToOpenAndIsLeftAlone();
    void shutdownWithRequestsInFlight();
};

void TestSqliteService::connectionSettings_data() {
    QTest::addColumn<QString>("pragma");
    QTest::addColumn<QVariant>("expected");
    // WAL + FULL: an acknowledged write survives a crash or a power cut.
    QTest::newRow("journal") << u"PRAGMA journal_mode"_s << QVariant(u"wal"_s);
    QTest::newRow("synchronous") << u"PRAGMA synchronous"_s << QVariant(qlonglong(2));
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
    QVERIFY(busy.value().value(0, 0).toLongLong() > 0);
}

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

void TestSqliteService::migrateRunsStepsAtomically() {
    TestEngine engine;
    SqliteClient client(engine.messenger());
    auto db = openDatabase(client, u"schema.db"_s);
    QVERIFY(db);

    QList<int> askedFrom;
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
    QVERIFY_OK(awaitTask(db->execute(u"INSERT INTO items (name, item_id) VALUES (?, ?)"_s, {u"a"_s, 5})));

    // Already there: no step runs again.
    migrated = awaitTask(db->migrate(2, steps));
    QCOMPARE(migrated.value(), 2);
    QCOMPARE(askedFrom, QList<int>{0});

    // A failing step leaves neither the version nor any earlier step behind.
    const auto failing = [](int) {
        return QList<SqlStatement>{{u"CREATE TABLE extra (x)"_s}, {u"ALTER TABLE missing ADD COLUMN y"_s}};
    };
    migrated = awaitTask(db->migrate(3, failing));
    QVERIFY(!migrated.ok());
    QCOMPARE(migrated.error().code, u"sqliteError"_s);
    QCOMPARE(awaitTask(db->version()).value(), 2);
    const SqlResult<SqlRows> extra =
        awaitTask(db->query(u"SELECT count(*) FROM sqlite_schema WHERE name = ?"_s, {u"extra"_s}));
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
    QCOMPARE(rows.value().size(), 1);
    QCOMPARE(rows.value().value(0, u"name"_s), QVariant(u"kept"_s));

    // Replace-on-conflict inside one batch, with a query answering rows.
    SqlResult<QList<SqlBatchAnswer>> done = awaitTask(db->batch({
        {u"INSERT OR REPLACE INTO items (id, name, qty) VALUES (?, ?, ?)"_s, {1, u"kept"_s, 7.5}},
        {u"INSERT OR REPLACE INTO items (id, name, qty) VALUES (?, ?, ?)"_s, {9, u"new"_s, 1}},
        {u"SELECT id, qty FROM items ORDER BY id"_s, {}, true},
    }));
    QVERIFY_OK(done);
    QCOMPARE(done.value().size(), 3);
    QCOMPARE(done.value().at(1).change.changes, qint64(1));
    QCOMPARE(done.value().at(1).change.lastInsertId, qint64(9));
    const SqlRows& selected = done.value().at(2).rows;
    QCOMPARE(selected.columns(), (QStringList{u"id"_s, u"qty"_s}));
    QCOMPARE(selected.size(), 2);
    QCOMPARE(selected.value(0, u"qty"_s), QVariant(7.5));
    const QList<std::pair<QString, QVariant>> second = selected.row(1);
    QCOMPARE(second.size(), 2);
    QCOMPARE(second.at(0).first, u"id"_s);
    QCOMPARE(second.at(0).second, QVariant(qlonglong(9)));

    // A batch may not end its own transaction halfway.
    failed = awaitTask(db->batch({{u"DELETE FROM items"_s}, {u"COMMIT"_s}}));
    QCOMPARE(failed.error().code, u"badArguments"_s);
    QCOMPARE(awaitTask(db->query(u"SELECT count(*) FROM items"_s)).value().value(0, 0).toInt(), 2);
}

void TestSqliteService::boundArgumentsRoundTrip_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("storedAs");

    QTest::newRow("quotes") << QVariant(u"O'Brien said \"hi\"; -- not a comment"_s)
                            << QVariant(u"O'Brien said \"hi\"; -- not a comment"_s) << u"text"_s;
    QTest::newRow("injection") << QVariant(u"x'); DROP TABLE t; --"_s) << QVariant(u"x'); DROP TABLE t; --"_s)
                               << u"text"_s;
    QTest::newRow("chinese") << QVariant(u"仓立达·盘点机 蒙牛纯牛奶250ml"_s)
                             << QVariant(u"仓立达·盘点机 蒙牛纯牛奶250ml"_s) << u"text"_s;
    QTest::newRow("empty text") << QVariant(QString()) << QVariant(QString()) << u"text"_s;
    QTest::newRow("null") << QVariant() << QVariant() << u"null"_s;
    QTest::newRow("int64 max") << QVariant(std::numeric_limits<qlonglong>::max())
                               << QVariant(std::numeric_limits<qlonglong>::max()) << u"integer"_s;
    QTest::newRow("negative int") << QVariant(-42) << QVariant(qlonglong(-42)) << u"integer"_s;
    QTest::newRow("real") << QVariant(3.25) << QVariant(3.25) << u"real"_s;
    QTest::newRow("bool") << QVariant(true) << QVariant(qlonglong(1)) << u"integer"_s;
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
    QVERIFY_OK(awaitTask(db->execute(u"CREATE TABLE t (v)"_s)));
    QVERIFY_OK(awaitTask(db->execute(u"INSERT INTO t (v) VALUES (?)"_s, {value})));

    const SqlResult<SqlRows> rows = awaitTask(db->query(u"SELECT v, typeof(v) FROM t"_s));
    QVERIFY_OK(rows);
    QCOMPARE(rows.value().size(), 1);
    const QVariant stored = rows.value().value(0, 0);
    QCOMPARE(rows.value().value(0, 1).toString(), storedAs);
    QCOMPARE(stored.typeId(), expected.typeId());
    QCOMPARE(stored, expected);

    // Found again when used as a bound WHERE argument.
    if (!expected.isNull()) {
        const SqlResult<SqlRows> found =
            awaitTask(db->query(u"SELECT count(*) FROM t WHERE v = ?"_s, {value}));
        QCOMPARE(found.value().value(0, 0).toInt(), 1);
    }
}

void TestSqliteService::concurrentFirstOpensShareOneHandle() {
    TestEngine engine;
    SqliteClient client(engine.messenger());
    // Both requests leave before either is answered.
    auto first = client.open(u"shared.db"_s);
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
    QVERIFY(!awaitTask(a.value()->query(u"SELECT 1"_s)).ok());

    // Dropped without close(): its share is released all the same.
    std::unique_ptr<SqliteDatabase> third = openDatabase(client, u"shared.db"_s);
    QVERIFY(third);
    QCOMPARE(third->id(), id);
    third.reset();

    QVERIFY_OK(awaitTask(b.value()->close()));
    const engine::MethodReply afterLast =
        awaitTask(platform::callChannel(engine.messenger(), u"tallyport/sqlite"_s, u"query"_s,
                                        QVariantMap{{u"id"_s, id}, {u"sql"_s, u"SELECT 1"_s}}));
    QVERIFY(afterLast.isError());
    QCOMPARE(afterLast.error().code, u"notOpen"_s);
}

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
    QCOMPARE(rows.value().value(2, u"qty"_s), QVariant(3.0));
}

void TestSqliteService::badStatementAnswersError_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("syntax") << u"SELEC name FROM items"_s << QVariantList{} << u"sqliteError"_s
                            << u"syntax error"_s;
    QTest::newRow("unknown table") << u"SELECT * FROM nowhere"_s << QVariantList{} << u"sqliteError"_s
                                   << u"no such table"_s;
    QTest::newRow("constraint") << u"INSERT INTO items (name) VALUES (?)"_s << QVariantList{u"dup"_s}
                                << u"sqliteError"_s << u"UNIQUE"_s;
    QTest::newRow("too few arguments")
        << u"INSERT INTO items (name, qty) VALUES (?, ?)"_s << QVariantList{u"x"_s} << u"badArguments"_s
        << u"takes 2 arguments, 1 given"_s;
    // Only the first would run: refused instead of half done.
    QTest::newRow("two statements") << u"INSERT INTO items (name) VALUES ('a'); DROP TABLE items"_s
                                    << QVariantList{} << u"badArguments"_s << u"One statement"_s;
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

    const SqlResult<SqlRows> answer = awaitTask(db->query(sql, arguments));
    QVERIFY(!answer.ok());
    QCOMPARE(answer.error().code, code);
    QVERIFY2(answer.error().message.contains(message), qPrintable(answer.error().message));

    // The connection is still fine, and nothing of the refused statement ran.
    const SqlResult<SqlRows> count = awaitTask(db->query(u"SELECT count(*) FROM items"_s));
    QVERIFY_OK(count);
    QCOMPARE(count.value().value(0, 0).toInt(), 1);
}

void TestSqliteService::corruptFileFailsToOpenAndIsLeftAlone_data() {
    QTest::addColumn<bool>("startFromDatabase");
    QTest::newRow("random bytes") << false;
    QTest::newRow("damaged schema page") << true;
}

void TestSqliteService::corruptFileFailsToOpenAndIsLeftAlone() {
    QFETCH(bool, startFromDatabase);
    TestEngine engine;
    SqliteClient client(engine.messenger());
    const QString path = QDir(awaitTask(client.databasesPath()).value()).filePath(u"countwell.db"_s);

    QRandomGenerator random(20240102);
    QByteArray bytes;
    if (startFromDatabase) {
        auto db = openDatabase(client, u"countwell.db"_s);
        QVERIFY(db);
        QVERIFY_OK(awaitTask(db->execute(kItemsTable)));
        QVERIFY_OK(awaitTask(db->close()));
        bytes = readFile(path);
        QVERIFY(bytes.startsWith("SQLite format 3"));
        // Keep the header, scramble the rest of the first page (the schema).
        for (qsizetype i = 100; i < 4096 && i < bytes.size(); ++i)
            bytes[i] = char(random.bounded(256));
    } else {
        bytes.resize(64 * 1024);
        for (char& byte : bytes)
            byte = char(random.bounded(256));
    }
    QVERIFY(writeFile(path, bytes));

    for (int attempt = 0; attempt < 2; ++attempt) {
        const SqlResult<std::unique_ptr<SqliteDatabase>> opened = awaitTask(client.open(u"countwell.db"_s));
        QVERIFY(!opened.ok());
        QCOMPARE(opened.error().code, u"openFailed"_s);
        QVERIFY(!opened.error().message.isEmpty());
    }
    QCOMPARE(readFile(path), bytes);
}

void TestSqliteService::shutdownWithRequestsInFlight() {
    QTemporaryDir home;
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
        const QVariantMap batch{{u"id"_s, survivor->id()}, {u"operations"_s, operations}};
        // Sent and never waited for: the engine goes while the worker is busy.
        engine->messenger().invokeMethod(u"tallyport/sqlite"_s, u"batch"_s, batch);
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

QTEST_GUILESS_MAIN(TestSqliteService)
#include "test_sqlite_service.moc"

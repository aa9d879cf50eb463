/*
 * Runs SQL on one SQLite connection and turns results and errors into method replies. open()
 * checks the file before it changes any setting and leaves the worker closed on failure. Single
 * statements, and those inside a batch, go through run(), which compiles, binds, steps and
 * collects; batch() wraps them in a transaction of its own. SQLite keeps just the latest error per
 * connection, so sqliteFailure() must follow the failing call directly.
 */
#include "database_worker.h"

#include "plugins/common/private_files.h"

#include <QVariantMap>

#include <sqlite3.h>

#include <limits>

using namespace Qt::StringLiterals;
using namespace sqlite_errors;

namespace {
// Long enough for another connection's checkpoint, short enough that a stuck
// writer shows up as an error instead of a frozen terminal.
constexpr int kBusyTimeoutMs = 5000;

engine::MethodReply failure(const char* code, QString message) {
    return engine::MethodReply::failure(QString::fromLatin1(code), std::move(message));
}

// Owns one compiled statement and finalizes it on every way out of a scope; finalizing null does
// nothing. Copying is off because two owners would finalize the same statement twice.
class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // For sqlite3_prepare_v2 to fill, once per object: a second fill would lose the first
    // statement without finalizing it.
    sqlite3_stmt** out() { return &m_stmt; }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// sqlite3_prepare compiles the first statement only; the rest would be
// dropped without a word, so anything after it that compiles is refused.
bool hasAnotherStatement(sqlite3* db, const char* tail, const char* end) {
    // Blanks and comments compile to no statement, so "SELECT 1; -- done" passes while "SELECT 1;
    // SELECT 2" is refused.
    while (tail < end) {
        Statement next;
        const char* rest = nullptr;
        // Text that does not compile counts as another statement too, so a broken tail is refused
        // rather than ignored.
        if (sqlite3_prepare_v2(db, tail, int(end - tail), next.out(), &rest) != SQLITE_OK)
            return true;
        if (next.get())
            return true;
        // Without progress the loop would never end.
        if (!rest || rest <= tail)
            break;
        tail = rest;
    }
    return false;
}

// Binds one argument; sets `supported` to false for a type that has no column form.
int bindValue(sqlite3_stmt* stmt, int index, const QVariant& value, bool& supported) {
    supported = true;
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong number = value.toULongLong();
        // SQLite integers are signed 64-bit. A larger number is refused, since the cast would
        // store it as a negative one.
        if (number > qulonglong(std::numeric_limits<qint64>::max())) {
            supported = false;
            return SQLITE_RANGE;
        }
        return sqlite3_bind_int64(stmt, index, qint64(number));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text at once; `utf8` is gone by the time the
        // statement is stepped.
        return sqlite3_bind_text64(stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // A null pointer would bind NULL; an empty blob is still a blob.
        if (bytes.isEmpty())
            return sqlite3_bind_zeroblob(stmt, index, 0);
        return sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                   SQLITE_TRANSIENT);
    }
    default:
        supported = false;
        return SQLITE_MISMATCH;
    }
}

QVariant columnValue(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        // The text is fetched before its length, because fetching may convert the value and the
        // byte count must describe the converted form.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        // SQLite returns a null pointer for an empty blob. The non-null empty array keeps it
        // distinct from NULL, which becomes an invalid QVariant.
        return QVariant(size == 0 ? QByteArray("", 0) : QByteArray(data, size));
    }
    default:
        return QVariant();
    }
}

bool endsTransaction(const QString& sql) {
    // Takes the first word up to a space or semicolon: " begin immediate" and "BEGIN;" both give
    // "BEGIN". "ROLLBACK TO name" matches as well. batch() checks the transaction state besides,
    // as this looks at the text alone.
    const QString word = sql.trimmed().section(u' ', 0, 0).section(u';', 0, 0).toUpper();
    return word == u"BEGIN"_s || word == u"COMMIT"_s || word == u"END"_s || word == u"ROLLBACK"_s;
}
} // namespace

DatabaseWorker::~DatabaseWorker() {
    close();
}

engine::MethodReply DatabaseWorker::open(const QString& path) {
    close();
    m_lastError = SQLITE_OK;
    // Created owner-only before SQLite could create it with wider rights; its
    // journal files take the database's mode from SQLite itself.
    private_files::ensureFile(path);
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        private_files::narrowFile(path + QLatin1StringView(suffix));
    sqlite3* db = nullptr;
    // SQLite may hand back a handle even when opening fails. It carries the message, so that is
    // read first, and the handle must still be closed.
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString message =
            QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + u" ("_s + path + u')';
        sqlite3_close_v2(db);
        return failure(kOpenFailed, message);
    }
    // Set before the checks below, because run() refuses to work without a connection.
    m_db = db;
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);

    // The schema read and the integrity check come first: they fail on a
    // damaged file or one that is no database at all, before the journal
    // switch could write to it.
    if (const engine::MethodReply schema = run(u"SELECT count(*) FROM sqlite_schema"_s, {}, true);
        schema.isError())
        return openFailure(path, schema.error().message);
    // The argument ends the check at the first problem. A sound file yields a single row holding
    // "ok".
    const engine::MethodReply check = run(u"PRAGMA quick_check(1)"_s, {}, true);
    if (check.isError())
        return openFailure(path, check.error().message);
    // The reply holds rows of columns, so this picks the first column of the first row. value(0)
    // gives an invalid QVariant where there is none; the verdict is then empty and counts as
    // damage.
    const QString verdict =
        check.value().toMap().value(u"rows"_s).toList().value(0).toList().value(0).toString();
    if (verdict != u"ok"_s) {
        close();
        return failure(kDamaged, u"Integrity check failed: %1 (%2)"_s.arg(verdict, path));
    }
    // WAL mode is stored in the database file, but the other two settings last only as long as the
    // connection and so are made at each open.
    static const char* const steps[] = {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                                        "PRAGMA foreign_keys=ON"};
    for (const char* step : steps) {
        const engine::MethodReply reply = run(QString::fromLatin1(step), {}, true);
        if (reply.isError())
            return openFailure(path, reply.error().message);
    }
    return engine::MethodReply::success(true);
}

engine::MethodReply DatabaseWorker::openFailure(const QString& path, const QString& message) {
    // Only SQLite's own verdict on the bytes makes a file damaged; a busy,
    // locked or unreadable file may be fine the next time.
    const int primary = m_lastError & 0xff;
    const bool damaged = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    close();
    return failure(damaged ? kDamaged : kOpenFailed, message + u" ("_s + path + u')');
}

engine::MethodReply DatabaseWorker::version() {
    engine::MethodReply reply = run(u"PRAGMA user_version"_s, {}, true);
    if (reply.isError())
        return reply;
    const QVariantList rows = reply.value().toMap().value(u"rows"_s).toList();
    const QVariant first = rows.isEmpty() ? QVariant() : rows.first().toList().value(0);
    return engine::MethodReply::success(first.toInt());
}

engine::MethodReply DatabaseWorker::setVersion(int version) {
    // A pragma takes no bound parameters; `version` is a number, never text.
    engine::MethodReply reply = run(u"PRAGMA user_version = %1"_s.arg(version), {}, false);
    if (reply.isError())
        return reply;
    return engine::MethodReply::success(true);
}

engine::MethodReply DatabaseWorker::execute(const QString& sql, const QVariantList& arguments) {
    return run(sql, arguments, false);
}

engine::MethodReply DatabaseWorker::query(const QString& sql, const QVariantList& arguments) {
    return run(sql, arguments, true);
}

engine::MethodReply DatabaseWorker::batch(const QList<SqlOperation>& operations) {
    // Checked here because exec() uses the connection without a check of its own.
    if (!m_db)
        return failure(kNotOpen, u"The database is closed"_s);
    // The whole list is checked before the transaction begins, so a refused batch has changed
    // nothing.
    for (const SqlOperation& operation : operations)
        if (endsTransaction(operation.sql))
            return failure(kBadArguments, u"A batch runs in its own transaction: %1"_s.arg(operation.sql));

    // IMMEDIATE takes the write lock now, so a concurrent writer makes the
    // batch wait at its start rather than fail halfway.
    if (!exec("BEGIN IMMEDIATE"))
        return sqliteFailure();
    QVariantList answers;
    answers.reserve(operations.size());
    for (const SqlOperation& operation : operations) {
        engine::MethodReply answer = run(operation.sql, operation.arguments, operation.query);
        // Autocommit is off inside a transaction. If it is on again, the statement ended the
        // batch's transaction, and going on would commit the rest one by one.
        if (!answer.isError() && sqlite3_get_autocommit(m_db))
            answer = failure(kBadArguments, u"A batch runs in its own transaction: %1"_s.arg(operation.sql));
        if (answer.isError()) {
            // SQLite rolls back by itself on some errors, such as a full disk; a ROLLBACK is
            // needed only while the transaction is still open.
            if (!sqlite3_get_autocommit(m_db))
                exec("ROLLBACK");
            return answer;
        }
        answers.append(answer.value());
    }
    // A commit can fail and leave the transaction open, for example on a deferred foreign key. The
    // error is captured before ROLLBACK replaces it.
    if (!exec("COMMIT")) {
        const engine::MethodReply failed = sqliteFailure();
        if (!sqlite3_get_autocommit(m_db))
            exec("ROLLBACK");
        return failed;
    }
    return engine::MethodReply::success(answers);
}

void DatabaseWorker::close() {
    if (!m_db)
        return;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

engine::MethodReply DatabaseWorker::run(const QString& sql, const QVariantList& arguments, bool collectRows) {
    if (!m_db)
        return failure(kNotOpen, u"The database is closed"_s);
    // `tail` and `end` point into this buffer, so it must live until hasAnotherStatement() is
    // through.
    const QByteArray utf8 = sql.toUtf8();
    const char* end = utf8.constData() + utf8.size();
    const char* tail = nullptr;
    Statement stmt;
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), stmt.out(), &tail) != SQLITE_OK)
        return sqliteFailure();
    // Empty text or a lone comment compiles without error but yields no statement.
    if (!stmt.get())
        return failure(kBadArguments, u"No statement in: %1"_s.arg(sql));
    if (hasAnotherStatement(m_db, tail, end))
        return failure(kBadArguments, u"One statement per call (use a batch for several): %1"_s.arg(sql));

    // This is the highest parameter index, not the number of marks: "a = ?1 OR b = ?1" takes one
    // argument.
    const int expected = sqlite3_bind_parameter_count(stmt.get());
    if (expected != arguments.size())
        return failure(
            kBadArguments,
            u"The statement takes %1 arguments, %2 given: %3"_s.arg(expected).arg(arguments.size()).arg(sql));
    for (int i = 0; i < expected; ++i) {
        bool supported = true;
        const int rc = bindValue(stmt.get(), i + 1, arguments.at(i), supported);
        // Looked at before `rc`: for an unsupported type the code comes from bindValue() itself,
        // and SQLite's own message would be about something else.
        if (!supported)
            return failure(kBadArguments, u"Argument %1 cannot be stored (%2)"_s.arg(i + 1).arg(
                                              QString::fromLatin1(arguments.at(i).typeName())));
        if (rc != SQLITE_OK)
            return sqliteFailure();
    }

    const int columnCount = sqlite3_column_count(stmt.get());
    const sqlite3_int64 totalBefore = sqlite3_total_changes64(m_db);
    QVariantList rows;
    for (;;) {
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            return sqliteFailure();
        if (!collectRows)
            continue;
        QVariantList row;
        row.reserve(columnCount);
        for (int column = 0; column < columnCount; ++column)
            row.append(columnValue(stmt.get(), column));
        rows.append(QVariant(row));
    }

    if (!collectRows) {
        // sqlite3_changes() keeps the count of the last row-changing statement;
        // a CREATE or a no-op must not report that one's.
        const bool changed = sqlite3_total_changes64(m_db) != totalBefore;
        // The row id belongs to the connection, not to this statement: after an UPDATE it is still
        // that of the last successful INSERT.
        return engine::MethodReply::success(
            QVariantMap{{u"changes"_s, qlonglong(changed ? sqlite3_changes64(m_db) : 0)},
                        {u"lastInsertId"_s, qlonglong(sqlite3_last_insert_rowid(m_db))}});
    }
    // Column names come from the compiled statement, so a query without rows still reports them.
    QStringList columns;
    columns.reserve(columnCount);
    for (int column = 0; column < columnCount; ++column)
        columns.append(QString::fromUtf8(sqlite3_column_name(stmt.get(), column)));
    return engine::MethodReply::success(QVariantMap{{u"columns"_s, columns}, {u"rows"_s, rows}});
}

engine::MethodReply DatabaseWorker::sqliteFailure() {
    // The extended code is kept because openFailure() later tells a damaged file from a busy one
    // by it.
    m_lastError = sqlite3_extended_errcode(m_db);
    return failure(kSqliteError, QString::fromUtf8(sqlite3_errmsg(m_db)));
}

// For fixed statements without arguments or results; on false the caller fetches the error with
// sqliteFailure().
bool DatabaseWorker::exec(const char* sql) {
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace engine {
class Messenger;
}

namespace platform {

// Why a database call failed: the service's code ("openFailed", "sqliteError",
// "badArguments", "notOpen", …) and SQLite's own message.
struct SqlError {
    QString code;
    QString message;
};

// The value of a database call, or why there is none. Failures are values:
// nothing here throws. value() on a failure gives a default value.
template <typename T> class SqlResult {
public:
    SqlResult(T value)
        : m_value(std::move(value)) {}
    SqlResult(SqlError error)
        : m_error(std::move(error)) {}

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return m_value; }
    T& value() & { return m_value; }
    T&& value() && { return std::move(m_value); }
    // Only meaningful when !ok().
    const SqlError& error() const {
        static const SqlError none;
        return m_error ? *m_error : none;
    }

private:
    T m_value{};
    std::optional<SqlError> m_error;
};

// The outcome of a call that answers nothing but success.
using SqlStatus = SqlResult<std::monostate>;

// What a statement that changes rows reports.
struct SqlChange {
    qint64 changes = 0;
    qint64 lastInsertId = 0;
};

// The rows of a query, values in column order. Missing rows or columns read
// as a null QVariant; SQL NULL is a null QVariant too.
class SqlRows {
public:
    SqlRows() = default;
    SqlRows(QStringList columns, QList<QVariantList> rows);

    const QStringList& columns() const { return m_columns; }
    const QList<QVariantList>& rows() const { return m_rows; }
    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }

    QVariant value(qsizetype row, qsizetype column) const;
    QVariant value(qsizetype row, const QString& column) const;
    // One row as (column, value) pairs in column order.
    QList<std::pair<QString, QVariant>> row(qsizetype row) const;

private:
    QStringList m_columns;
    QList<QVariantList> m_rows;
};

// One statement of a batch. `query` asks for its rows instead of its change count.
struct SqlStatement {
    QString sql;
    QVariantList arguments = {};
    bool query = false;
};

// What one statement of a batch answered: `rows` for a query, `change` otherwise.
struct SqlBatchAnswer {
    SqlChange change;
    SqlRows rows;
};

// An open database of the host's SQLite service. Arguments are always bound
// (null, integers, reals, text, QByteArray blobs; bools as 0/1), never pasted
// into the SQL. Every call is its own round trip; the database runs them in
// the order they were made.
//
// The object may go before its calls finish: they only use what they copied.
// Destroying it without close() still closes the database.
class SqliteDatabase {
public:
    SqliteDatabase(engine::Messenger& messenger, int id, QString fileName);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    int id() const { return m_id; }
    QString fileName() const { return m_fileName; }
    bool isOpen() const { return !m_closed; }

    // The schema version (SQLite's user_version); 0 for a new file.
    QCoro::Task<SqlResult<int>> version();
    QCoro::Task<SqlStatus> setVersion(int version);

    QCoro::Task<SqlResult<SqlChange>> execute(QString sql, QVariantList arguments = {});
    QCoro::Task<SqlResult<SqlRows>> query(QString sql, QVariantList arguments = {});
    // All statements in one transaction: all of them take effect, or none.
    QCoro::Task<SqlResult<QList<SqlBatchAnswer>>> batch(QList<SqlStatement> statements);

    // Brings the schema to `version`: when the file is older, runs
    // `steps(fromVersion)` and the version change in one transaction, so a
    // crash leaves the old schema or the new one. Gives the version now in
    // force (a newer file is left alone, and newerSchemaVersion() tells).
    // Callers make sure one migration runs at a time.
    using MigrationSteps = std::function<QList<SqlStatement>(int fromVersion)>;
    QCoro::Task<SqlResult<int>> migrate(int version, MigrationSteps steps);
    // The version a migrate() found above the one it was asked for: the file
    // was written by a newer build, and this one cannot use it.
    std::optional<int> newerSchemaVersion() const;

    QCoro::Task<SqlStatus> close();

    // What migrations learnt about the file; shared with one in flight.
    struct Findings;

private:
    QPointer<engine::Messenger> m_messenger;
    int m_id;
    QString m_fileName;
    bool m_closed = false;
    std::shared_ptr<Findings> m_findings;
};

// The host's SQLite service: opens databases by file name in its databases
// folder (the app-data location).
class SqliteClient {
public:
    explicit SqliteClient(engine::Messenger& messenger);

    // The error code of an open() whose file is no database or fails the
    // integrity check; the file is left as it was.
    static constexpr auto kDamaged = "damaged";

    QCoro::Task<SqlResult<QString>> databasesPath();
    // Opening a file that is already open shares its connection; each
    // SqliteDatabase closes its own share.
    QCoro::Task<SqlResult<std::unique_ptr<SqliteDatabase>>> open(QString fileName);
    // Moves a file nobody has open, with its journal files, to
    // "<fileName>.corrupt-<yyyyMMdd-HHmmss>" beside it, bytes unchanged, so
    // the next open() starts a fresh database. Gives the new file's path.
    QCoro::Task<SqlResult<QString>> setAside(QString fileName);

private:
    QPointer<engine::Messenger> m_messenger;
};

} // namespace platform

/*
 * Sends database operations to the host's SQLite service as channel messages and shapes the
 * answers into typed results. The methods of SqliteDatabase copy the messenger pointer, the closed
 * flag and the id into free coroutines, which go through call() and hand a successful answer to a
 * converter such as rowsOf(). Failures come back through the same layers as SqlError values. A
 * database object starts in openDatabase(), which wraps the id the service answered, and its later
 * messages carry that id.
 */
#include "platform/sqlite_client.h"

#include "platform/channel_call.h"

#include <engine/messenger.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
const QString kChannel = u"tallyport/sqlite"_s;

// Has the same code as serviceGone(), so a caller that tests the code treats both alike; the
// message tells them apart.
SqlError closedError() {
    return {u"notOpen"_s, u"The database was closed"_s};
}

SqlError serviceGone() {
    return {u"notOpen"_s, u"The database service is gone"_s};
}

// The one round trip behind every call. It takes copies only, so the
// database object may be destroyed while the call is in flight.
QCoro::Task<SqlResult<QVariant>> call(QPointer<engine::Messenger> messenger, QString method,
                                      QVariantMap arguments) {
    // The QPointer turns null when the messenger is destroyed, so a late call ends in an error
    // value instead of using a dangling pointer.
    if (!messenger)
        co_return SqlResult<QVariant>(serviceGone());
    const engine::MethodReply reply = co_await callChannel(*messenger, kChannel, method, arguments);
    if (reply.isError())
        co_return SqlResult<QVariant>(SqlError{reply.error().code, reply.error().message});
    co_return SqlResult<QVariant>(reply.value());
}

// `closed` is a copy made when the method was called, so a close() made afterwards does not stop
// this call. `convert` runs on success only; a failure is passed on without touching the answer.
template <typename T>
QCoro::Task<SqlResult<T>> callAs(QPointer<engine::Messenger> messenger, bool closed, QString method,
                                 QVariantMap arguments, T (*convert)(const QVariant&)) {
    if (closed)
        co_return SqlResult<T>(closedError());
    SqlResult<QVariant> answer = co_await call(messenger, method, arguments);
    if (!answer)
        co_return SqlResult<T>(answer.error());
    co_return SqlResult<T>(convert(answer.value()));
}

// Lets a function that is no coroutine itself, like close(), answer through a task without a round
// trip.
template <typename T> QCoro::Task<T> ready(T value) {
    co_return value;
}

std::monostate nothing(const QVariant&) {
    return {};
}

int versionOf(const QVariant& value) {
    return value.toInt();
}

// A missing key reads as 0: the map gives an invalid QVariant, which converts to 0.
SqlChange changeOf(const QVariant& value) {
    const QVariantMap map = value.toMap();
    return {map.value(u"changes"_s).toLongLong(), map.value(u"lastInsertId"_s).toLongLong()};
}

// Expects a map with `columns` as names and `rows` as a list of lists. With columns [id, name] and
// rows [[7, "A"]], value(0, "name") gives "A". A missing key gives an empty list.
SqlRows rowsOf(const QVariant& value) {
    const QVariantMap map = value.toMap();
    QList<QVariantList> rows;
    const QVariantList list = map.value(u"rows"_s).toList();
    rows.reserve(list.size());
    for (const QVariant& row : list)
        rows.append(row.toList());
    return {map.value(u"columns"_s).toStringList(), std::move(rows)};
}

// Keeps the order of the statements, because batchAnswersOf() later pairs answers with them by
// position.
QVariantList operationsOf(const QList<SqlStatement>& statements) {
    QVariantList operations;
    operations.reserve(statements.size());
    for (const SqlStatement& statement : statements)
        operations.append(QVariantMap{
            {u"sql"_s, statement.sql}, {u"arguments"_s, statement.arguments}, {u"query"_s, statement.query}});
    return operations;
}

// Each answer of a batch is shaped by its statement: rows for a query,
// a change count otherwise.
QList<SqlBatchAnswer> batchAnswersOf(const QVariant& value, const QList<SqlStatement>& statements) {
    QList<SqlBatchAnswer> answers;
    const QVariantList list = value.toList();
    for (qsizetype i = 0; i < list.size(); ++i) {
        SqlBatchAnswer answer;
        // For an insert followed by a query, answer 0 fills `change` and answer 1 fills `rows`;
        // the other member keeps its default. The index test keeps at(i) in range if there are
        // more answers than statements.
        if (i < statements.size() && statements.at(i).query)
            answer.rows = rowsOf(list.at(i));
        else
            answer.change = changeOf(list.at(i));
        answers.append(std::move(answer));
    }
    return answers;
}

// Owns its statements, as they are needed twice: to build the message and, after the wait, to
// shape the answers.
QCoro::Task<SqlResult<QList<SqlBatchAnswer>>> runBatch(QPointer<engine::Messenger> messenger, bool closed,
                                                       int id, QList<SqlStatement> statements) {
    if (closed)
        co_return SqlResult<QList<SqlBatchAnswer>>(closedError());
    // Built before the co_await: GCC 12 miscompiles initializer lists inside one.
    QVariantMap arguments;
    arguments.insert(u"id"_s, id);
    arguments.insert(u"operations"_s, operationsOf(statements));
    SqlResult<QVariant> answer = co_await call(messenger, u"batch"_s, arguments);
    if (!answer)
        co_return SqlResult<QList<SqlBatchAnswer>>(answer.error());
    co_return SqlResult<QList<SqlBatchAnswer>>(batchAnswersOf(answer.value(), statements));
}

} // namespace

// Held by the database and by a running migration together, so the migration can still write its
// finding after the database object is gone.
struct SqliteDatabase::Findings {
    std::optional<int> newerVersion;
};

namespace {
// Reading the version and running the batch are two round trips, which is why two migrations must
// not overlap. From 3 to 5, it runs the statements of steps(3), then sets user_version to 5, and
// gives 5.
QCoro::Task<SqlResult<int>> runMigration(QPointer<engine::Messenger> messenger, bool closed, int id,
                                         int version, SqliteDatabase::MigrationSteps steps,
                                         std::shared_ptr<SqliteDatabase::Findings> findings) {
    if (closed)
        co_return SqlResult<int>(closedError());
    QVariantMap arguments;
    arguments.insert(u"id"_s, id);
    SqlResult<QVariant> current = co_await call(messenger, u"getVersion"_s, arguments);
    if (!current)
        co_return SqlResult<int>(current.error());
    const int from = current.value().toInt();
    if (from > version)
        findings->newerVersion = from;
    // When 5 is asked for, a file at 5 gives 5 and a file at 6 gives 6, the latter also recorded
    // above. Neither has a statement run on it.
    if (from >= version)
        co_return SqlResult<int>(from);

    // An empty `steps` function is allowed; the batch then moves the version alone.
    QList<SqlStatement> statements = steps ? steps(from) : QList<SqlStatement>{};
    // Part of the same transaction: the version moves only with the schema.
    statements.append({u"PRAGMA user_version = %1"_s.arg(version)});
    // Passes false because the closed flag was tested on entry, and testing the same copy again
    // would tell nothing new.
    SqlResult<QList<SqlBatchAnswer>> done = co_await runBatch(messenger, false, id, std::move(statements));
    if (!done)
        co_return SqlResult<int>(done.error());
    co_return SqlResult<int>(version);
}

QCoro::Task<SqlResult<std::unique_ptr<SqliteDatabase>>> openDatabase(QPointer<engine::Messenger> messenger,
                                                                     QString fileName) {
    using Result = SqlResult<std::unique_ptr<SqliteDatabase>>;
    QVariantMap arguments;
    arguments.insert(u"path"_s, fileName);
    SqlResult<QVariant> answer = co_await call(messenger, u"open"_s, arguments);
    if (!answer)
        co_return Result(answer.error());
    bool ok = false;
    // `ok` tells a missing id from a real id of 0, since toInt() gives 0 for both.
    const int id = answer.value().toMap().value(u"id"_s).toInt(&ok);
    if (!ok)
        co_return Result(SqlError{u"openFailed"_s, u"The service answered no database id"_s});
    // The messenger may have gone during the wait, and the constructor needs a reference to a live
    // one.
    if (!messenger)
        co_return Result(serviceGone());
    co_return Result(std::make_unique<SqliteDatabase>(*messenger, id, fileName));
}
} // namespace

SqlRows::SqlRows(QStringList columns, QList<QVariantList> rows)
    : m_columns(std::move(columns))
    , m_rows(std::move(rows)) {}

// Tests the row itself and leaves the column to QList::value(), which gives a null QVariant for an
// index out of range, as in a row shorter than the column list.
QVariant SqlRows::value(qsizetype row, qsizetype column) const {
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row).value(column);
}

// The name must match exactly, case included. When two columns share a name, the first one is
// read.
QVariant SqlRows::value(qsizetype row, const QString& column) const {
    const qsizetype index = m_columns.indexOf(column);
    return index < 0 ? QVariant() : value(row, index);
}

// A list of pairs rather than a map, so the column order and columns with equal names survive.
// Values missing from a short row come out null.
QList<std::pair<QString, QVariant>> SqlRows::row(qsizetype row) const {
    QList<std::pair<QString, QVariant>> pairs;
    if (row < 0 || row >= m_rows.size())
        return pairs;
    pairs.reserve(m_columns.size());
    for (qsizetype column = 0; column < m_columns.size(); ++column)
        pairs.append({m_columns.at(column), m_rows.at(row).value(column)});
    return pairs;
}

SqliteDatabase::SqliteDatabase(engine::Messenger& messenger, int id, QString fileName)
    : m_messenger(&messenger)
    , m_id(id)
    , m_fileName(std::move(fileName))
    , m_findings(std::make_shared<Findings>()) {}

// Sends nothing after close(), which has already given the share back.
SqliteDatabase::~SqliteDatabase() {
    // Its share of the connection must not stay counted; nobody waits for the answer.
    if (!m_closed && m_messenger)
        m_messenger->invokeMethod(kChannel, u"close"_s, QVariantMap{{u"id"_s, m_id}});
}

// This and the calls below are plain functions that return a helper's task. As coroutines they
// would reach for `this` after a wait, when the object may be gone.
QCoro::Task<SqlResult<int>> SqliteDatabase::version() {
    return callAs<int>(m_messenger, m_closed, u"getVersion"_s, {{u"id"_s, m_id}}, &versionOf);
}

QCoro::Task<SqlStatus> SqliteDatabase::setVersion(int version) {
    return callAs<std::monostate>(m_messenger, m_closed, u"setVersion"_s,
                                  {{u"id"_s, m_id}, {u"version"_s, version}}, &nothing);
}

QCoro::Task<SqlResult<SqlChange>> SqliteDatabase::execute(QString sql, QVariantList arguments) {
    return callAs<SqlChange>(m_messenger, m_closed, u"execute"_s,
                             {{u"id"_s, m_id}, {u"sql"_s, sql}, {u"arguments"_s, arguments}}, &changeOf);
}

QCoro::Task<SqlResult<SqlRows>> SqliteDatabase::query(QString sql, QVariantList arguments) {
    return callAs<SqlRows>(m_messenger, m_closed, u"query"_s,
                           {{u"id"_s, m_id}, {u"sql"_s, sql}, {u"arguments"_s, arguments}}, &rowsOf);
}

QCoro::Task<SqlResult<QList<SqlBatchAnswer>>> SqliteDatabase::batch(QList<SqlStatement> statements) {
    return runBatch(m_messenger, m_closed, m_id, std::move(statements));
}

QCoro::Task<SqlResult<int>> SqliteDatabase::migrate(int version, MigrationSteps steps) {
    return runMigration(m_messenger, m_closed, m_id, version, std::move(steps), m_findings);
}

// Stays empty until a migrate() has read the version, so ask after its task has finished.
std::optional<int> SqliteDatabase::newerSchemaVersion() const {
    return m_findings->newerVersion;
}

QCoro::Task<SqlStatus> SqliteDatabase::close() {
    if (m_closed)
        return ready(SqlStatus(std::monostate{}));
    // Set before the message goes out, so that later calls are refused at once and the destructor
    // sends no second close.
    m_closed = true;
    // Passes false rather than m_closed, which is true by now and would make the close refuse
    // itself.
    return callAs<std::monostate>(m_messenger, false, u"close"_s, {{u"id"_s, m_id}}, &nothing);
}

SqliteClient::SqliteClient(engine::Messenger& messenger)
    : m_messenger(&messenger) {}

// No database is involved, so there is no id and no closed flag to pass. The unary plus turns the
// lambda into the plain function pointer that callAs() takes.
QCoro::Task<SqlResult<QString>> SqliteClient::databasesPath() {
    return callAs<QString>(
        m_messenger, false, u"databasesPath"_s, {}, +[](const QVariant& value) { return value.toString(); });
}

QCoro::Task<SqlResult<std::unique_ptr<SqliteDatabase>>> SqliteClient::open(QString fileName) {
    return openDatabase(m_messenger, std::move(fileName));
}

QCoro::Task<SqlResult<QString>> SqliteClient::setAside(QString fileName) {
    return callAs<QString>(
        m_messenger, false, u"setAside"_s, {{u"path"_s, fileName}},
        +[](const QVariant& value) { return value.toMap().value(u"path"_s).toString(); });
}

} // namespace platform

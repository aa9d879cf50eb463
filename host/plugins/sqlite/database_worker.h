#pragma once

#include <engine/channel_types.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

struct sqlite3;

// Error codes of `tallyport/sqlite`.
namespace sqlite_errors {
inline constexpr auto kBadArguments = "badArguments";
inline constexpr auto kOpenFailed = "openFailed";
inline constexpr auto kSqliteError = "sqliteError";
inline constexpr auto kNotOpen = "notOpen";
// The file is no database, or fails its integrity check: only moving it aside helps.
inline constexpr auto kDamaged = "damaged";
inline constexpr auto kInUse = "inUse";
inline constexpr auto kNotFound = "notFound";
inline constexpr auto kSetAsideFailed = "setAsideFailed";
} // namespace sqlite_errors

// One statement of a batch, already checked for shape on the UI thread.
struct SqlOperation {
    QString sql;
    QVariantList arguments;
    bool query = false;
};

// One open SQLite connection. Lives on its database's worker thread: every
// method runs there and answers the channel reply it produced, so a slow
// statement never blocks the window.
class DatabaseWorker : public QObject {
    Q_OBJECT
public:
    DatabaseWorker() = default;
    ~DatabaseWorker() override;

    // Opens `path` (creating it, owner-only) and proves it is a sound
    // database, by reading its schema and running a quick integrity check,
    // before anything could write to it. A file that is no database or fails
    // the check answers `damaged` and is left as it was.
    engine::MethodReply open(const QString& path);
    engine::MethodReply version();
    engine::MethodReply setVersion(int version);
    engine::MethodReply execute(const QString& sql, const QVariantList& arguments);
    engine::MethodReply query(const QString& sql, const QVariantList& arguments);
    // All operations in one transaction; the first failure rolls everything back.
    engine::MethodReply batch(const QList<SqlOperation>& operations);
    void close();

private:
    engine::MethodReply run(const QString& sql, const QVariantList& arguments, bool collectRows);
    engine::MethodReply sqliteFailure();
    engine::MethodReply openFailure(const QString& path, const QString& message);
    bool exec(const char* sql);

    sqlite3* m_db = nullptr;
    // SQLite's code of the last failure, to tell a damaged file from a busy or unreadable one.
    int m_lastError = 0;
};

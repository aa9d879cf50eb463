#pragma once

#include <engine/channel_types.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace engine {
class Messenger;
class PluginRegistrar;
} // namespace engine

class DatabaseWorker;

// SQLite databases in the app-data folder, each on its own worker thread, on
// `tallyport/sqlite`. See docs/channels.md.
//
// Bookkeeping (which path is open under which id, how often) lives here on
// the UI thread; statements run on the database's worker, which answers back
// here so no reply outlives the service.
class SqlitePlugin : public QObject {
    Q_OBJECT
public:
    static void registerWith(engine::PluginRegistrar* registrar);

    SqlitePlugin(engine::Messenger& messenger, QObject* parent);
    // Stops every worker (a statement in progress finishes first) and closes its database.
    ~SqlitePlugin() override;

    QString databasesPath() const { return m_databasesPath; }

private:
    struct Database;
    using Work = std::function<engine::MethodReply(DatabaseWorker&)>;

    void handle(const QString& method, const QVariant& arguments, engine::ReplyFn reply);
    std::optional<QString> pathArgument(const QVariantMap& arguments, engine::ReplyFn& reply) const;
    void open(const QVariantMap& arguments, engine::ReplyFn reply);
    void setAside(const QVariantMap& arguments, engine::ReplyFn reply);
    void openFinished(int id, const engine::MethodReply& result);
    void close(Database& database, engine::ReplyFn reply);
    Database* openDatabase(const QVariantMap& arguments, engine::ReplyFn& reply);
    void post(Database& database, Work work, engine::ReplyFn reply);
    void answer(quint64 ticket, const engine::MethodReply& result);
    static void stop(Database& database);

    QString m_databasesPath;
    // Opening or open, by id; a database leaves on its last close.
    std::map<int, std::unique_ptr<Database>> m_databases;
    QHash<QString, int> m_idByPath;
    // Last close sent to the worker, not yet answered.
    std::vector<std::unique_ptr<Database>> m_closing;
    // Replies waiting for their worker, by ticket; they never leave the UI thread.
    std::map<quint64, engine::ReplyFn> m_waiting;
    quint64 m_nextTicket = 1;
    int m_nextId = 1;
};

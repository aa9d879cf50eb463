/*
 * Serves SQLite databases over a method channel, with statements run on one worker thread per
 * database. A request enters at handle, which checks its arguments and finds the database; post
 * then sends the work to that worker and files the reply under a ticket, and answer, back on the
 * UI thread, redeems the ticket. Opens of the same path share one record and one id, counted by
 * openCount. The last close moves the record from m_databases to m_closing, and stop ends its
 * thread once the worker has answered. The maps are touched on the UI thread alone, so they need
 * no lock.
 */
#include "sqlite_plugin.h"

#include "database_worker.h"
#include "plugins/common/private_files.h"

#include <engine/messenger.h>
#include <engine/plugin_registry.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace sqlite_errors;

// The record of one path, from its first open until stop has ended its thread. It is held by
// unique_ptr so that its address stays the same when it moves between containers; open and close
// both keep using it after such a move.
struct SqlitePlugin::Database {
    int id = 0;
    QString path;
    // Shares of this database, counting opens that still wait for their answer; each is ended by
    // one close.
    int openCount = 0;
    // False until the worker has opened the file. The id is already in the maps by then, but
    // openDatabase refuses it.
    bool opened = false;
    // Every `open` of the path that arrived before the file was open.
    std::vector<engine::ReplyFn> waitingOpens;
    std::unique_ptr<QThread> thread;
    // Lives on `thread`; deleted here once the thread has stopped.
    DatabaseWorker* worker = nullptr;
};

namespace {
const QString kChannel = u"tallyport/sqlite"_s;

engine::MethodReply failure(const char* code, QString message) {
    return engine::MethodReply::failure(QString::fromLatin1(code), std::move(message));
}

// SQLite's companions of a database file; each belongs to it by name.
const QStringList kCompanionSuffixes{u"-wal"_s, u"-shm"_s, u"-journal"_s};

// Leaves the reason of a failure in errno. An existing target would be replaced without a word, so
// moveAside looks for a free name first.
bool renameFile(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Moves a database that cannot be used, with its journal files, to
// `<name>.corrupt-<local time>`: its bytes stay for whoever can rescue them,
// and the name is free for a fresh database.
engine::MethodReply moveAside(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString target;
    // The stamp counts whole seconds, so a second try within one second meets the same name: after
    // `shop.db.corrupt-<stamp>` comes `shop.db.corrupt-<stamp>-2`. A name is free only if its
    // companion names are too, or a rename could overwrite an older journal.
    for (int n = 1;; ++n) {
        target = path + u".corrupt-"_s + stamp + (n > 1 ? u"-%1"_s.arg(n) : QString());
        bool free = !QFileInfo::exists(target);
        for (const QString& suffix : kCompanionSuffixes)
            free = free && !QFileInfo::exists(target + suffix);
        if (free)
            break;
    }
    // The journal files go first: one left behind would be read into the
    // fresh database as if it were its own.
    QList<std::pair<QString, QString>> moved;
    // Gives the companions moved so far their old names again, so that a failure halfway does not
    // part the database from its journal.
    const auto undo = [&moved] {
        for (const auto& [from, to] : moved)
            renameFile(to, from);
    };
    for (const QString& suffix : kCompanionSuffixes) {
        if (!QFileInfo::exists(path + suffix))
            continue;
        if (!renameFile(path + suffix, target + suffix)) {
            // Read before undo, whose own renames may change errno.
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            undo();
            return failure(kSetAsideFailed, u"%1: %2"_s.arg(path + suffix, why));
        }
        moved.append({path + suffix, target + suffix});
    }
    // The database itself goes last: until this rename succeeds, the file is still found under its
    // old name and undo has only companions to bring back.
    if (!renameFile(path, target)) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        undo();
        return failure(kSetAsideFailed, u"%1: %2"_s.arg(path, why));
    }
    private_files::syncFolder(QFileInfo(path).absolutePath());
    return engine::MethodReply::success(
        QVariantMap{{u"path"_s, target}, {u"name"_s, QFileInfo(target).fileName()}});
}

// A whole double counts as an integer: 3.0 gives 3, while 3.5, NaN and infinity give nothing. Text
// is refused, not parsed.
std::optional<qint64> integerArgument(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // A larger value would turn negative in the signed conversion below.
        if (value.toULongLong() > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = value.toDouble();
        // The bound lies just under 2^53 (9007199254740992), up to which a double holds every
        // whole number exactly; beyond it the value might not be the one that was sent.
        if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 9.0e15)
            return qint64(number);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Tests the type instead of converting, because toString would turn the number 5 into "5". A
// missing name gives nothing, but an empty text passes.
std::optional<QString> textArgument(const QVariantMap& arguments, const QString& name) {
    const QVariant value = arguments.value(name);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// A missing list counts as empty; anything but a list is refused.
std::optional<QVariantList> listArgument(const QVariantMap& arguments, const QString& name) {
    const QVariant value = arguments.value(name);
    if (!value.isValid())
        return QVariantList{};
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return value.toList();
    return std::nullopt;
}

// Checks the whole batch before any of it is sent to the worker, so one misshapen item refuses all
// of them. `why` is set only when nothing is returned, and it counts items from 0.
std::optional<QList<SqlOperation>> operationsArgument(const QVariantMap& arguments, QString& why) {
    const QVariant value = arguments.value(u"operations"_s);
    if (value.typeId() != QMetaType::QVariantList) {
        why = u"operations must be a list"_s;
        return std::nullopt;
    }
    QList<SqlOperation> operations;
    const QVariantList items = value.toList();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // An item that cannot become a map turns into an empty one and is then refused for its
        // missing sql.
        const QVariantMap item = items.at(i).toMap();
        const auto sql = textArgument(item, u"sql"_s);
        const auto list = listArgument(item, u"arguments"_s);
        const QVariant query = item.value(u"query"_s);
        if (!sql || !list || (query.isValid() && query.typeId() != QMetaType::Bool)) {
            why = u"operation %1 needs sql (text), arguments (list) and query (bool, optional)"_s.arg(i);
            return std::nullopt;
        }
        operations.append({*sql, *list, query.toBool()});
    }
    return operations;
}
} // namespace

// The pointer is not kept: the registrar's owner becomes the QObject parent and deletes the
// service.
void SqlitePlugin::registerWith(engine::PluginRegistrar* registrar) {
    new SqlitePlugin(registrar->messenger(), registrar->owner());
}

SqlitePlugin::SqlitePlugin(engine::Messenger& messenger, QObject* parent)
    : QObject(parent)
    , m_databasesPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)) {
    // The clerk's databases: nobody else may list or read them.
    private_files::ensureFolder(m_databasesPath);
    // The messenger keeps this handler and may call it after the service is gone. The QPointer is
    // null by then, so the caller still gets an answer.
    messenger.setMethodHandler(kChannel, [self = QPointer<SqlitePlugin>(this)](const QString& method,
                                                                               const QVariant& arguments,
                                                                               engine::ReplyFn reply) {
        if (!self) {
            reply(failure(kNotOpen, u"The database service has stopped"_s));
            return;
        }
        self->handle(method, arguments, std::move(reply));
    });
}

SqlitePlugin::~SqlitePlugin() {
    // Replies still waiting are dropped: the engine that would deliver them goes with us.
    for (auto& [id, database] : m_databases)
        stop(*database);
    // These have left m_databases but their threads still run, and destroying a running QThread
    // aborts the program.
    for (auto& database : m_closing)
        stop(*database);
}

void SqlitePlugin::handle(const QString& method, const QVariant& arguments, engine::ReplyFn reply) {
    const QVariantMap args = arguments.toMap();
    if (method == u"databasesPath"_s) {
        reply(engine::MethodReply::success(m_databasesPath));
        return;
    }
    if (method == u"open"_s) {
        open(args, std::move(reply));
        return;
    }
    if (method == u"setAside"_s) {
        setAside(args, std::move(reply));
        return;
    }
    static const QStringList kDatabaseMethods{u"close"_s,   u"getVersion"_s, u"setVersion"_s,
                                              u"execute"_s, u"query"_s,      u"batch"_s};
    // Checked before the id, so an unknown method gets this answer whatever its arguments are.
    if (!kDatabaseMethods.contains(method)) {
        reply(engine::MethodReply::failure(QString::fromLatin1(engine::kNotImplemented), method));
        return;
    }
    // Takes the reply by reference and uses it only when it returns null; otherwise the reply is
    // still whole and can be moved on below.
    Database* database = openDatabase(args, reply);
    if (!database)
        return;

    if (method == u"close"_s) {
        close(*database, std::move(reply));
    } else if (method == u"getVersion"_s) {
        post(
            *database, [](DatabaseWorker& worker) { return worker.version(); }, std::move(reply));
    } else if (method == u"setVersion"_s) {
        const auto version = integerArgument(args.value(u"version"_s));
        // Must come before the cast to int, where 2147483648 would wrap to -2147483648.
        if (!version || *version < std::numeric_limits<int>::min() ||
            *version > std::numeric_limits<int>::max()) {
            reply(failure(kBadArguments, u"version must be a 32-bit integer"_s));
            return;
        }
        post(
            *database,
            [version = int(*version)](DatabaseWorker& worker) { return worker.setVersion(version); },
            std::move(reply));
    } else if (method == u"execute"_s || method == u"query"_s) {
        const auto sql = textArgument(args, u"sql"_s);
        const auto list = listArgument(args, u"arguments"_s);
        if (!sql || !list) {
            reply(failure(kBadArguments, u"%1 needs sql (text) and arguments (list)"_s.arg(method)));
            return;
        }
        const bool query = method == u"query"_s;
        // The work owns copies of the text and the list, because `args` is gone by the time the
        // worker runs it.
        post(
            *database,
            [sql = *sql, list = *list, query](DatabaseWorker& worker) {
                return query ? worker.query(sql, list) : worker.execute(sql, list);
            },
            std::move(reply));
    } else {
        // Only `batch` is left of the names in kDatabaseMethods.
        QString why;
        auto operations = operationsArgument(args, why);
        if (!operations) {
            reply(failure(kBadArguments, why));
            return;
        }
        post(
            *database,
            [operations = std::move(*operations)](DatabaseWorker& worker) {
                return worker.batch(operations);
            },
            std::move(reply));
    }
}

SqlitePlugin::Database* SqlitePlugin::openDatabase(const QVariantMap& arguments, engine::ReplyFn& reply) {
    const auto id = integerArgument(arguments.value(u"id"_s));
    if (!id) {
        reply(failure(kBadArguments, u"id must be the number open answered"_s));
        return nullptr;
    }
    const auto it = m_databases.find(int(*id));
    // A database that is still opening is refused just like an unknown id.
    if (it == m_databases.end() || !it->second->opened) {
        reply(failure(kNotOpen, u"No open database has id %1"_s.arg(*id)));
        return nullptr;
    }
    return it->second.get();
}

std::optional<QString> SqlitePlugin::pathArgument(const QVariantMap& arguments,
                                                  engine::ReplyFn& reply) const {
    const auto name = textArgument(arguments, u"path"_s);
    if (!name || name->trimmed().isEmpty()) {
        reply(failure(kBadArguments, u"path must be a file name or an absolute path"_s));
        return std::nullopt;
    }
    // A relative name is placed in the databases folder and an absolute one stays as it is.
    // Cleaning makes `shop.db` and `old/../shop.db` the same key, so both share one record.
    return QDir::cleanPath(QDir(m_databasesPath).absoluteFilePath(*name));
}

void SqlitePlugin::setAside(const QVariantMap& arguments, engine::ReplyFn reply) {
    const auto path = pathArgument(arguments, reply);
    if (!path)
        return;
    // A closing database is no longer in m_idByPath, yet its worker may still have the file open,
    // so both places are searched.
    const bool closing = std::any_of(m_closing.begin(), m_closing.end(),
                                     [&path](const auto& database) { return database->path == *path; });
    if (m_idByPath.contains(*path) || closing) {
        reply(failure(kInUse, u"%1 is open; every share must be closed first"_s.arg(*path)));
        return;
    }
    if (!QFileInfo::exists(*path)) {
        reply(failure(kNotFound, u"No file %1"_s.arg(*path)));
        return;
    }
    // Runs here on the UI thread, so no open through this service can come between the checks
    // above and the renames.
    reply(moveAside(*path));
}

void SqlitePlugin::open(const QVariantMap& arguments, engine::ReplyFn reply) {
    const auto resolved = pathArgument(arguments, reply);
    if (!resolved)
        return;
    const QString path = *resolved;

    // A second open of a path that is open, or still opening, shares its handle.
    if (const auto known = m_idByPath.constFind(path); known != m_idByPath.constEnd()) {
        Database& database = *m_databases.at(*known);
        // Counted even while the file is still opening: this caller will get the id too and owes a
        // close of its own.
        ++database.openCount;
        if (database.opened)
            reply(engine::MethodReply::success(QVariantMap{{u"id"_s, database.id}}));
        else
            database.waitingOpens.push_back(std::move(reply));
        return;
    }

    auto database = std::make_unique<Database>();
    database->id = m_nextId++;
    database->path = path;
    database->openCount = 1;
    database->waitingOpens.push_back(std::move(reply));
    database->thread = std::make_unique<QThread>();
    database->thread->setObjectName(u"sqlite "_s + QFileInfo(path).fileName());
    database->worker = new DatabaseWorker;
    // Work posted to the worker runs on the thread it belongs to, so it must move before the first
    // post. It has no parent, as moveToThread requires.
    database->worker->moveToThread(database->thread.get());
    database->thread->start();

    const int id = database->id;
    // Stays valid after the move into m_databases, which moves the pointer and not the record.
    Database& started = *database;
    m_idByPath.insert(path, id);
    m_databases.emplace(id, std::move(database));
    // The reply given here belongs to no caller: openFinished passes the result on to everyone in
    // waitingOpens.
    post(
        started, [path](DatabaseWorker& worker) { return worker.open(path); },
        [this, id](const engine::MethodReply& result) { openFinished(id, result); });
}

void SqlitePlugin::openFinished(int id, const engine::MethodReply& result) {
    const auto it = m_databases.find(id);
    if (it == m_databases.end())
        return;
    // Taken out before any reply runs, since a reply could lead to another request that changes
    // this record.
    std::vector<engine::ReplyFn> waiting = std::move(it->second->waitingOpens);
    it->second->waitingOpens.clear();
    if (!result.isError()) {
        it->second->opened = true;
        for (const engine::ReplyFn& reply : waiting)
            reply(engine::MethodReply::success(QVariantMap{{u"id"_s, id}}));
        return;
    }
    // The record leaves both maps and its worker is deleted before the replies go out. A caller
    // that hears of the failure can therefore set the file aside or open it again at once, under a
    // new id.
    std::unique_ptr<Database> failed = std::move(it->second);
    m_databases.erase(it);
    m_idByPath.remove(failed->path);
    stop(*failed);
    for (const engine::ReplyFn& reply : waiting)
        reply(result);
}

void SqlitePlugin::close(Database& database, engine::ReplyFn reply) {
    // With three shares, the first two closes only count down to 2 and 1 and answer true; the
    // third goes on to close the file.
    if (--database.openCount > 0) {
        reply(engine::MethodReply::success(true));
        return;
    }
    // Gone for new requests at once; the worker still runs what was sent before.
    m_idByPath.remove(database.path);
    auto node = m_databases.extract(database.id);
    // Extracting the node keeps the record alive, so this address still identifies it in m_closing
    // when the worker answers.
    Database* closing = node.mapped().get();
    m_closing.push_back(std::move(node.mapped()));
    post(
        *closing,
        [](DatabaseWorker& worker) {
            worker.close();
            return engine::MethodReply::success(true);
        },
        [this, closing, reply = std::move(reply)](const engine::MethodReply& result) {
            // Searched for again because other closes may have finished meanwhile and shifted the
            // entries.
            const auto it = std::find_if(m_closing.begin(), m_closing.end(),
                                         [closing](const auto& entry) { return entry.get() == closing; });
            if (it != m_closing.end()) {
                // Nothing was posted to this worker after its close, so the wait for its thread is
                // short.
                stop(**it);
                m_closing.erase(it);
            }
            reply(result);
        });
}

// Runs `work` on the database's thread and `reply` on the UI thread. Only the ticket and the
// result travel between them; the reply stays in m_waiting.
void SqlitePlugin::post(Database& database, Work work, engine::ReplyFn reply) {
    const quint64 ticket = m_nextTicket++;
    m_waiting.emplace(ticket, std::move(reply));
    DatabaseWorker* worker = database.worker;
    QMetaObject::invokeMethod(
        worker,
        [this, worker, ticket, work = std::move(work)] {
            const engine::MethodReply result = work(*worker);
            // The service waits for this thread before it goes, so `this` is still there.
            QMetaObject::invokeMethod(
                this, [this, ticket, result] { answer(ticket, result); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void SqlitePlugin::answer(quint64 ticket, const engine::MethodReply& result) {
    const auto it = m_waiting.find(ticket);
    if (it == m_waiting.end())
        return;
    engine::ReplyFn reply = std::move(it->second);
    // Removed before the call, so each ticket is answered once and a reply that posts new work
    // finds the map in order.
    m_waiting.erase(it);
    reply(result);
}

// Blocks until the call in progress has returned. The worker may be deleted from here only after
// its thread has ended, hence the wait before the delete. A second call finds no thread and does
// nothing.
void SqlitePlugin::stop(Database& database) {
    if (!database.thread)
        return;
    database.thread->quit();
    database.thread->wait();
    delete database.worker;
    database.worker = nullptr;
    database.thread.reset();
}

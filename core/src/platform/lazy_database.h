#pragma once

#include "platform/sqlite_client.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace engine {
class Messenger;
}

namespace platform {

// A database file the terminal could not use, moved aside with its journal
// files so that a fresh database could take its place.
struct SetAsideDatabase {
    enum class Reason {
        // No database, or one that fails its integrity check.
        damaged,
        // Written by a newer build: this one cannot bring it to its schema.
        newerSchema,
    };
    // The name the store uses ("countwell.db").
    QString fileName;
    // Where the old bytes are now ("…/countwell.db.corrupt-20261216-175000").
    QString setAsidePath;
    Reason reason = Reason::damaged;
    // SQLite's verdict, or the version found.
    QString detail;

    QString setAsideName() const;
};

// What the databases of one engine have set aside and nobody has told the
// clerk yet. Kept until taken, so a notice found before the root listens is
// not lost, and taken once, so it is told once.
class SetAsideNotices : public QObject {
    Q_OBJECT
public:
    static SetAsideNotices& of(engine::Messenger& messenger);

    void add(SetAsideDatabase notice);
    QList<SetAsideDatabase> take();

Q_SIGNALS:
    void added();

private:
    explicit SetAsideNotices(QObject* parent);

    QList<SetAsideDatabase> m_pending;
};

// A database the store opens on first use, not at construction. Concurrent
// first uses share one opening (so one migration runs); a failed opening is
// tried again by the next use; after close() it is never opened again. The
// opening keeps its own state alive, so the owner may go while it runs.
//
// A file that cannot be used at all (damaged, no database, or from a newer
// build) is moved aside by the service and replaced by a fresh one, once per
// opening; the move is added to SetAsideNotices. A Prepare that fails for
// any other reason (a full disk, a busy file) leaves the file alone.
class LazyDatabase {
public:
    // Brings a freshly opened file up to date (schema, pragmas); false keeps it closed.
    using Prepare = std::function<QCoro::Task<bool>(SqliteDatabase& db)>;

    LazyDatabase(engine::Messenger& messenger, QString fileName, Prepare prepare);
    ~LazyDatabase();

    // The open database, or null when it cannot be opened (or was closed).
    QCoro::Task<std::shared_ptr<SqliteDatabase>> get();
    QCoro::Task<void> close();
    bool closed() const;

private:
    struct State;
    static QCoro::Task<void> runOpen(std::shared_ptr<State> state);
    static QCoro::Task<std::shared_ptr<SqliteDatabase>> openPrepared(std::shared_ptr<State> state);
    static QCoro::Task<bool> setAside(std::shared_ptr<State> state, SetAsideDatabase::Reason reason,
                                      QString detail);
    std::shared_ptr<State> m_state;
};

} // namespace platform

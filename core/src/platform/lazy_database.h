#pragma once

#include "platform/sqlite_client.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace engine {
class Messenger;
}

namespace platform {

// A database the store opens on first use, not at construction. Concurrent
// first uses share one opening (so one migration runs); a failed opening is
// tried again by the next use; after close() it is never opened again. The
// opening keeps its own state alive, so the owner may go while it runs.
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
    std::shared_ptr<State> m_state;
};

} // namespace platform

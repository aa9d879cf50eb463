/*
 * Opens a database file on the first get() and gives the same handle to later ones. Uses that
 * arrive during an opening suspend on a shared Flight, which runOpen completes by storing the
 * result and resuming them. openPrepared does the work: it opens and prepares the file, and may
 * move an unusable one aside and try once more. All of it runs on a shared State rather than on
 * LazyDatabase, so the owner can be destroyed meanwhile; the closed flag there tells a running
 * opening to discard its result.
 */
#include "platform/lazy_database.h"

#include "util/fire_and_forget.h"
#include "util/logging.h"

#include <engine/messenger.h>

#include <QFileInfo>
#include <QPointer>

#include <coroutine>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
// Several uses may wait for one opening; a QCoro::Task has one awaiter, so
// they wait on this instead.
struct Flight {
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;
};

// Holds a share of the flight, because State drops its own before the waiters are resumed.
struct FlightAwaiter {
    std::shared_ptr<Flight> flight;
    // The opening can finish before get() reaches its co_await. Suspending then would be for good,
    // as the waiters have already been resumed.
    bool await_ready() const noexcept { return flight->done; }
    void await_suspend(std::coroutine_handle<> waiter) { flight->waiters.push_back(waiter); }
    void await_resume() const noexcept {}
};
} // namespace

QString SetAsideDatabase::setAsideName() const {
    return QFileInfo(setAsidePath).fileName();
}

SetAsideNotices::SetAsideNotices(QObject* parent)
    : QObject(parent) {}

// The notices object is a direct child of the messenger, which makes it one per messenger and ends
// its life with it. The reference must not be kept longer than that.
SetAsideNotices& SetAsideNotices::of(engine::Messenger& messenger) {
    if (auto* notices = messenger.findChild<SetAsideNotices*>(QString(), Qt::FindDirectChildrenOnly))
        return *notices;
    return *new SetAsideNotices(&messenger);
}

void SetAsideNotices::add(SetAsideDatabase notice) {
    // Stored before the signal, so a slot that calls take() at once finds the notice.
    m_pending.append(std::move(notice));
    Q_EMIT added();
}

QList<SetAsideDatabase> SetAsideNotices::take() {
    return std::exchange(m_pending, {});
}

struct LazyDatabase::State {
    State(engine::Messenger& engineMessenger, QString file, Prepare prep)
        : messenger(&engineMessenger)
        , client(engineMessenger)
        , fileName(std::move(file))
        , prepare(std::move(prep)) {}
    QPointer<engine::Messenger> messenger;
    SqliteClient client;
    QString fileName;
    Prepare prepare;
    std::shared_ptr<SqliteDatabase> db;
    // Set only while an opening runs; this is how a later get() joins it instead of starting
    // another.
    std::shared_ptr<Flight> opening;
    // Goes from false to true only, by close() or the destructor, and is checked again after
    // waits.
    bool closed = false;
};

LazyDatabase::LazyDatabase(engine::Messenger& messenger, QString fileName, Prepare prepare)
    : m_state(std::make_shared<State>(messenger, std::move(fileName), std::move(prepare))) {}

LazyDatabase::~LazyDatabase() {
    // An opening still running finds this and closes what it opened.
    m_state->closed = true;
}

bool LazyDatabase::closed() const {
    return m_state->closed;
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> LazyDatabase::get() {
    // The local share keeps the state valid after the wait, when this object may be gone.
    const std::shared_ptr<State> state = m_state;
    if (state->db || state->closed)
        co_return state->db;
    std::shared_ptr<Flight> flight = state->opening;
    if (!flight) {
        flight = std::make_shared<Flight>();
        // Must be set before runOpen starts, which reads the flight from the state as its first
        // step.
        state->opening = flight;
        fireAndForget(runOpen(state));
    }
    // Built before the co_await: GCC 12 destroys a braced temporary inside one twice.
    FlightAwaiter opened{flight};
    co_await opened;
    // close() may have been called during the wait, even by a waiter resumed just before this one.
    co_return state->closed ? std::shared_ptr<SqliteDatabase>() : state->db;
}

QCoro::Task<void> LazyDatabase::runOpen(std::shared_ptr<State> state) {
    const std::shared_ptr<Flight> flight = state->opening;
    std::shared_ptr<SqliteDatabase> db = co_await openPrepared(state);
    state->db = db;
    state->opening.reset();
    flight->done = true;
    // Resumed after the flight is cleared, so a failed opening is tried again
    // by the next use.
    const std::vector<std::coroutine_handle<>> waiters = std::move(flight->waiters);
    // Each resume runs that waiter's code right here, and it may call get() again. After a failure
    // this starts a new flight with its own list, so the loop's local list stays untouched.
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

// Example: round 0 finds a damaged file, setAside moves it and round 1 opens a fresh one. If that
// fails too, mayRecover is false and the result is null, so one opening moves at most one file.
QCoro::Task<std::shared_ptr<SqliteDatabase>> LazyDatabase::openPrepared(std::shared_ptr<State> state) {
    // The second round runs only on the fresh file that took a set-aside one's place.
    for (int round = 0; round < 2; ++round) {
        const bool mayRecover = round == 0;
        SqlResult<std::unique_ptr<SqliteDatabase>> opened = co_await state->client.open(state->fileName);
        if (!opened) {
            const SqlError error = opened.error();
            bool replaced = false;
            if (mayRecover && !state->closed && error.code == QLatin1StringView(SqliteClient::kDamaged))
                replaced = co_await setAside(state, SetAsideDatabase::Reason::damaged, error.message);
            if (replaced)
                continue;
            co_return std::shared_ptr<SqliteDatabase>();
        }
        std::shared_ptr<SqliteDatabase> db = std::move(opened.value());
        const bool ready = co_await state->prepare(*db);
        if (ready && !state->closed)
            co_return db;
        // Only a schema this build does not know condemns a sound file; any
        // other failure may pass, and the next use tries again.
        const std::optional<int> newer = db->newerSchemaVersion();
        // Closed before any move, so that this handle no longer has the file open. A database that
        // was ready but whose owner closed meanwhile also ends here and is not set aside.
        co_await db->close();
        bool replaced = false;
        if (!ready && newer && mayRecover && !state->closed)
            replaced = co_await setAside(state, SetAsideDatabase::Reason::newerSchema,
                                         u"schema version %1"_s.arg(*newer));
        if (replaced)
            continue;
        co_return std::shared_ptr<SqliteDatabase>();
    }
    co_return std::shared_ptr<SqliteDatabase>();
}

// True means the file was moved and a new round may start; false leaves openPrepared to give up
// with null.
QCoro::Task<bool> LazyDatabase::setAside(std::shared_ptr<State> state, SetAsideDatabase::Reason reason,
                                         QString detail) {
    const SqlResult<QString> moved = co_await state->client.setAside(state->fileName);
    if (!moved) {
        qCWarning(lcDb) << "could not move the unusable database" << state->fileName << "aside:" << detail
                        << moved.error().code << moved.error().message;
        co_return false;
    }
    // Without a messenger there is nowhere to keep the notice, but the move still counts as done.
    if (state->messenger) {
        SetAsideDatabase notice;
        notice.fileName = state->fileName;
        notice.setAsidePath = moved.value();
        notice.reason = reason;
        notice.detail = detail;
        SetAsideNotices::of(*state->messenger).add(std::move(notice));
    }
    co_return true;
}

QCoro::Task<void> LazyDatabase::close() {
    const std::shared_ptr<State> state = m_state;
    // Set before the wait: an opening still running has no handle in the state yet, and closes its
    // own when it sees this.
    state->closed = true;
    // Taken out of the state first, so a second close() during the wait finds null and does not
    // close it again.
    const std::shared_ptr<SqliteDatabase> db = std::move(state->db);
    state->db.reset();
    if (db)
        co_await db->close();
}

} // namespace platform

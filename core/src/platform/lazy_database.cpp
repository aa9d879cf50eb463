#include "platform/lazy_database.h"

#include "util/fire_and_forget.h"

#include <coroutine>
#include <vector>

namespace platform {

namespace {
// Several uses may wait for one opening; a QCoro::Task has one awaiter, so
// they wait on this instead.
struct Flight {
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;
};

struct FlightAwaiter {
    std::shared_ptr<Flight> flight;
    bool await_ready() const noexcept { return flight->done; }
    void await_suspend(std::coroutine_handle<> waiter) { flight->waiters.push_back(waiter); }
    void await_resume() const noexcept {}
};
} // namespace

struct LazyDatabase::State {
    State(engine::Messenger& messenger, QString file, Prepare prep)
        : client(messenger)
        , fileName(std::move(file))
        , prepare(std::move(prep)) {}
    SqliteClient client;
    QString fileName;
    Prepare prepare;
    std::shared_ptr<SqliteDatabase> db;
    std::shared_ptr<Flight> opening;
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
    const std::shared_ptr<State> state = m_state;
    if (state->db || state->closed)
        co_return state->db;
    std::shared_ptr<Flight> flight = state->opening;
    if (!flight) {
        flight = std::make_shared<Flight>();
        state->opening = flight;
        fireAndForget(runOpen(state));
    }
    // Built before the co_await: GCC 12 destroys a braced temporary inside one twice.
    FlightAwaiter opened{flight};
    co_await opened;
    co_return state->closed ? std::shared_ptr<SqliteDatabase>() : state->db;
}

QCoro::Task<void> LazyDatabase::runOpen(std::shared_ptr<State> state) {
    const std::shared_ptr<Flight> flight = state->opening;
    auto opened = co_await state->client.open(state->fileName);
    std::shared_ptr<SqliteDatabase> db;
    if (opened) {
        db = std::move(opened.value());
        const bool ready = co_await state->prepare(*db);
        if (!ready || state->closed) {
            co_await db->close();
            db.reset();
        }
    }
    state->db = db;
    state->opening.reset();
    flight->done = true;
    // Resumed after the flight is cleared, so a failed opening is tried again
    // by the next use.
    const std::vector<std::coroutine_handle<>> waiters = std::move(flight->waiters);
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

QCoro::Task<void> LazyDatabase::close() {
    const std::shared_ptr<State> state = m_state;
    state->closed = true;
    const std::shared_ptr<SqliteDatabase> db = std::move(state->db);
    state->db.reset();
    if (db)
        co_await db->close();
}

} // namespace platform

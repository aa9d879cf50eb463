#pragma once

#include "api/api_client.h"
#include "platform/lazy_database.h"
#include "util/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace engine {
class Messenger;
}

namespace platform {
class SqliteClient;
class SqliteDatabase;
} // namespace platform

// Outside PdaOfflineQueue only because a nested struct with member initializers
// cannot be a default argument of its enclosing class's functions.
struct PdaEnqueueOptions {
    // The key of a damage-out creation the caller already sent with it; a new
    // key is made when empty.
    QString idempotencyKey;
    // The caller's own request may have reached the service (it timed out or
    // its connection broke): the row is never sent, only given up for the
    // clerk to check.
    bool mayHaveReachedService = false;
};

// Warehouse operations that could not reach the service (network down or
// time-out), kept in the local database "erp_offline_queue.db" and replayed
// later in the order they were made. Screens enqueue receipt completions,
// pick completions and damage-out creations/confirmations; the root and the
// home screen start flush(). Observable: emits changed() when a replay starts
// and ends and after each enqueue.
//
// A row's life: inserted with 0 attempts; deleted when a replay succeeds or
// the service answers 409 (it already has the operation); given up at 5
// attempts, after five ordinary failures or at once on 403, 404 or 422.
// Given-up rows stay for good and count in both counters.
//
// Each row is replayed in the store it was made in, whichever store is signed
// in at replay time.
//
// A damage-out creation is the one operation the service cannot tell apart
// from a new one, so it goes out at most once: the row is marked sent (and
// committed) before the request leaves, and a creation whose outcome is unknown
// (time-out, broken connection, cut-off or 5xx answer, the terminal stopped
// while waiting) is given up for the clerk to check instead of being sent again.
// It carries its row's idempotency key, so a service that honours the key never
// books it twice either.
class PdaOfflineQueue : public QObject {
    Q_OBJECT
public:
    static constexpr auto kFileName = "erp_offline_queue.db";
    static constexpr int kSchemaVersion = 2;
    static constexpr int kMaxAttempts = 5;

    PdaOfflineQueue(ErpApiClient& client, engine::Messenger& messenger, QObject* parent = nullptr);
    ~PdaOfflineQueue() override;

    // Stores one operation, with the store signed in now, and gives its row id
    // (0 when the database could not take it). The row is replayed by the next flush.
    QCoro::Task<qint64> enqueue(QString action, QString endpoint, QString kind, QString refNo,
                                std::optional<Json> payload = std::nullopt, PdaEnqueueOptions options = {});
    // Replays the queue; a call while another runs returns at once.
    QCoro::Task<void> flush();
    // Reads the counters from the database, so rows left by an earlier run are
    // counted before anything is enqueued or replayed.
    QCoro::Task<void> loadCounters();
    // Closes the database; the queue does nothing afterwards.
    QCoro::Task<void> dispose();

    int pendingCount() const { return m_pendingCount; }
    int failedCount() const { return m_failedCount; }
    bool flushing() const { return m_flushing; }

    // The time limit of each replayed request; tests shorten it instead of
    // waiting out the client's default.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

Q_SIGNALS:
    void changed();

private:
    struct Row;
    struct Replay;

    QCoro::Task<std::shared_ptr<platform::SqliteDatabase>> database();
    QCoro::Task<void> flushInner();
    QCoro::Task<Replay> replayRow(std::shared_ptr<platform::SqliteDatabase> db, const Row& row,
                                  const std::optional<Json>& body);
    QCoro::Task<Replay> replayAdjustCreate(std::shared_ptr<platform::SqliteDatabase> db, const Row& row,
                                           const std::optional<Json>& body);
    QCoro::Task<Replay> replayPickComplete(const Row& row, const std::optional<Json>& body);
    ApiPostOptions repeatable(const Row& row) const;
    QCoro::Task<void> bumpAttempt(std::shared_ptr<platform::SqliteDatabase> db, qint64 id, QString error);
    QCoro::Task<void> giveUpRow(std::shared_ptr<platform::SqliteDatabase> db, qint64 id, QString error);
    QCoro::Task<void> deleteRow(std::shared_ptr<platform::SqliteDatabase> db, qint64 id);
    QCoro::Task<void> refreshCounters(std::shared_ptr<platform::SqliteDatabase> db);

    ErpApiClient& m_client;
    platform::LazyDatabase m_db;
    bool m_flushGuard = false;
    bool m_flushing = false;
    int m_pendingCount = 0;
    int m_failedCount = 0;
    std::chrono::milliseconds m_requestTimeout{30000};
};

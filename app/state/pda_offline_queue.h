#pragma once

#include "api/api_client.h"
#include "platform/lazy_database.h"
#include "util/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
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

// One line of a pick order and the quantity picked on it.
struct PdaPickedLine {
    qint64 id = 0;
    double pickedQty = 0;
};

// One line of a damage-out or other adjustment.
struct PdaAdjustLine {
    qint64 productId = 0;
    double quantity = 0;
    double costPrice = 0;
};

// A damage-out or other adjustment as the clerk entered it.
struct PdaAdjustDraft {
    QString type;      // "damage", "other_out", "gift", …
    QString typeLabel; // how the screen names the type ("报损"), for the messages
    qint64 warehouseId = 0;
    QString reason; // sent trimmed
    QList<PdaAdjustLine> lines;
};

// One warehouse operation that must survive the network, for
// PdaOfflineQueue::sendOrQueue(): what is sent now, and the row kept when it
// cannot be. Made by the factories, one per operation the queue replays.
class PdaOperation {
public:
    // POST /pda/receipts/{id}/complete; kept as kind "receipt".
    static PdaOperation receiptCompletion(qint64 receiptId);
    // Writes every line's picked quantity back, then completes the pick; kept
    // as kind "pick_complete" with the lines, which its replay writes back again.
    static PdaOperation pickCompletion(qint64 pickId, const QList<PdaPickedLine>& lines);
    // Creates the document; kept as kind "adjust_create", whose replay creates
    // and confirms it. A new idempotency key goes with the first try and stays
    // on the row: keep the operation to send the same draft again.
    static PdaOperation adjustCreation(const PdaAdjustDraft& draft);
    // Confirms a created document (what books the stock); kept as kind "adjust".
    static PdaOperation adjustConfirmation(qint64 adjustId, QString typeLabel);

    // The row kept when the operation cannot be sent now.
    const QString& kind() const { return m_kind; }
    const QString& action() const { return m_action; }
    const QString& endpoint() const { return m_endpoint; }
    const QString& refNo() const { return m_refNo; }
    const std::optional<Json>& payload() const { return m_payload; }
    // Sent with a damage-out creation and kept on its row; empty for the others.
    const QString& idempotencyKey() const { return m_idempotencyKey; }

private:
    friend class PdaOfflineQueue;
    enum class Step { completeReceipt, completePick, createAdjust, confirmAdjust };
    PdaOperation() = default;

    Step m_step = Step::completeReceipt;
    QString m_kind;
    QString m_action;
    QString m_endpoint;
    QString m_refNo;
    std::optional<Json> m_payload;
    QString m_idempotencyKey;
    qint64 m_id = 0;       // the receipt, pick or adjustment
    QString m_typeLabel;   // adjustments
    QString m_queuedText;  // said when kept for later
    QString m_sentText;    // said when done
    QString m_refusedLead; // put before the failure's text
};

// What sendOrQueue() came to, and what the screen says about it.
struct PdaSendResult {
    enum class Outcome {
        sent,    // the service took it; `answer` holds its reply
        queued,  // no network or no answer in time: kept and replayed by flush()
        refused, // any other failure; nothing kept, the clerk may try again
        dropped, // no network, and the terminal was closing: nothing kept, nothing to say
    };
    Outcome outcome = Outcome::refused;
    // The text to show; empty when there is nothing to say (a creation that
    // went through, whose confirmation follows).
    QString message;
    // Sent: the object under the reply's "data", as PdaApi gives it.
    Json answer = Json::object();
    // Not sent: why.
    std::optional<ApiException> error;
    // Queued: the row.
    qint64 rowId = 0;
    // Queued after the request may have reached the service: the document may
    // exist already, and the row is given up for the clerk to check rather
    // than sent again. `message` says so; a screen shows it so it is not missed.
    bool mayHaveBeenBooked = false;
};

// Warehouse operations that could not reach the service (network down or
// time-out), kept in the local database "erp_offline_queue.db" and replayed
// later in the order they were made. Screens send receipt completions, pick
// completions and damage-out creations/confirmations through sendOrQueue();
// the root and the home screen start flush(). Observable: emits changed() when
// a replay starts and ends and after each row kept.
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

    // Sends `operation` now; keeps it for flush() only when it fails for lack
    // of network or answer (kind network or timeout), and says which. Every
    // other failure is refused and nothing is kept. It is kept even when the
    // screen that sent it has closed meanwhile: the clerk's work is never lost.
    //
    // A damage-out creation goes only to a service that answers now (as its
    // replay does), so that one whose answer is lost on the way may have been
    // booked: its row is kept marked so, and is given up for the clerk to
    // check instead of being created a second time.
    QCoro::Task<PdaSendResult> sendOrQueue(PdaOperation operation);

    // Stores one operation, with the store signed in now, and gives its row id
    // (0 when the database could not take it). The row is replayed by the next
    // flush. Screens use sendOrQueue().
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

    // The time limit of each request sent or replayed; tests shorten it
    // instead of waiting out the client's default.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

Q_SIGNALS:
    void changed();

private:
    struct Row;
    struct Replay;

    QCoro::Task<std::shared_ptr<platform::SqliteDatabase>> database();
    QCoro::Task<qint64> insertRow(QString action, QString endpoint, QString kind, QString refNo,
                                  std::optional<Json> payload, PdaEnqueueOptions options,
                                  std::optional<qint64> storeId);
    // The first try of an operation, in `storeId`. `mayHaveReached` tells
    // whether a failed damage-out creation may still have been booked.
    QCoro::Task<ApiResult<Json>> sendNow(const PdaOperation& operation, std::optional<qint64> storeId,
                                         bool* mayHaveReached);
    // Asks the service for the damage-out list: whether it answers at all before
    // a creation that cannot be repeated goes out. Nothing when it does.
    QCoro::Task<std::optional<ApiResult<Json>>> unanswered(ApiPostOptions options);
    ApiPostOptions sentOnce(std::optional<qint64> storeId) const;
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

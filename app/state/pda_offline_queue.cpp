#include "state/pda_offline_queue.h"

#include "api/api_client.h"
#include "api/pda_api.h"
#include "platform/sqlite_client.h"
#include "util/fire_and_forget.h"
#include "util/json_num.h"

#include <QDateTime>
#include <QPointer>

#include <coroutine>
#include <vector>

using namespace Qt::StringLiterals;
using platform::SqliteDatabase;
using platform::SqlRows;
using platform::SqlStatement;

namespace {
const QString kAdjustCreate = u"adjust_create"_s;
const QString kPickComplete = u"pick_complete"_s;
const QString kNoAdjustNumber = u"报损单已建但未取到单号，请到单据中心确认"_s;
const QString kAdjustMayExist = u"报损单可能已建立，请到单据中心核对后再补录"_s;
const QString kAdjustUnrecorded = u"报损单已建立但本机未能记下单号，请到单据中心确认"_s;
const QString kNotMarked = u"本机无法记录提交状态，稍后重试"_s;
const QString kPickIncomplete = u"拣货单离线数据不完整，请到单据中心核对"_s;
const QString kReplayBroke = u"网络不可用"_s;

// A version 4 UUID made by SQLite, one per row it is evaluated for.
const QString kSqlUuid =
    u"lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2) || "
    "'-' || substr('89ab', 1 + abs(random() % 4), 1) || substr(hex(randomblob(2)), 2) || '-' || "
    "hex(randomblob(6)))"_s;

QList<SqlStatement> schema(int fromVersion) {
    if (fromVersion == 0)
        return {
            {u"CREATE TABLE queue (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, action TEXT NOT "
             "NULL, endpoint TEXT NOT NULL, method TEXT NOT NULL DEFAULT 'POST', payload TEXT, ref_no TEXT, "
             "attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT, created_at INTEGER NOT NULL, "
             "store_id INTEGER, idempotency_key TEXT, sent_at INTEGER)"_s},
            {u"CREATE INDEX idx_queue_created ON queue(created_at)"_s},
        };
    QList<SqlStatement> steps;
    if (fromVersion < 2) {
        // Rows from before stores were kept replay in the store signed in then.
        steps.append({u"ALTER TABLE queue ADD COLUMN store_id INTEGER"_s});
        steps.append({u"ALTER TABLE queue ADD COLUMN idempotency_key TEXT"_s});
        steps.append({u"ALTER TABLE queue ADD COLUMN sent_at INTEGER"_s});
        steps.append(
            {u"UPDATE queue SET idempotency_key = "_s + kSqlUuid + u" WHERE kind = 'adjust_create'"_s});
        // A creation that went unanswered, or failed in a way that costs an
        // attempt (a 5xx among them), may already be booked.
        steps.append({u"UPDATE queue SET sent_at = created_at WHERE kind = 'adjust_create' AND "
                      "(action = 'create_unanswered' OR attempts > 0)"_s});
    }
    return steps;
}

ApiResult<Json> failure(const QString& message) {
    return ApiResult<Json>::failure(ApiException(ApiErrorKind::unknown, message));
}

QString text(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

// A refusal the service gave before doing anything: the request was received,
// read and turned down, so nothing was booked.
bool isRefusal(const ApiException& error) {
    const int status = error.statusCode.value_or(0);
    return status >= 400 && status <= 499;
}
} // namespace

struct PdaOfflineQueue::Row {
    qint64 id = 0;
    QString kind;
    QString action;
    QString endpoint;
    QString method;
    QString refNo;
    std::optional<qint64> storeId; // absent for rows from before stores were kept
    QString idempotencyKey;
    bool sent = false; // a creation that went out without a known outcome
};

// What one row's replay came to. `giveUp` ends the row at once whatever the
// status, for a row that must not be sent again.
struct PdaOfflineQueue::Replay {
    ApiResult<Json> result = ApiResult<Json>::success(Json::object());
    bool giveUp = false;
};

PdaOfflineQueue::PdaOfflineQueue(ErpApiClient& client, engine::Messenger& messenger, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_db(messenger, QString::fromLatin1(kFileName), [](SqliteDatabase& db) -> QCoro::Task<bool> {
        const auto migrated = co_await db.migrate(kSchemaVersion, &schema);
        if (!migrated.ok() || migrated.value() != kSchemaVersion)
            co_return false;
        // An operation the clerk was told is saved must survive a crash or a
        // power cut: every commit waits for the disk.
        co_return (co_await db.execute(u"PRAGMA synchronous=FULL"_s)).ok();
    }) {}

PdaOfflineQueue::~PdaOfflineQueue() = default;

QCoro::Task<std::shared_ptr<SqliteDatabase>> PdaOfflineQueue::database() {
    return m_db.get();
}

QCoro::Task<qint64> PdaOfflineQueue::enqueue(QString action, QString endpoint, QString kind, QString refNo,
                                             std::optional<Json> payload, PdaEnqueueOptions options) {
    QPointer<PdaOfflineQueue> self(this);
    // The store is the one the work was done in: read before any wait, during
    // which the clerk could switch stores.
    const std::optional<qint64> storeId = m_client.storeId;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QVariant key;
    QVariant sentAt;
    if (kind == kAdjustCreate) {
        key = options.idempotencyKey.isEmpty() ? PdaApi::newIdempotencyKey() : options.idempotencyKey;
        if (options.mayHaveReachedService)
            sentAt = now;
    }
    const std::shared_ptr<SqliteDatabase> db = co_await database();
    if (!self || !db)
        co_return 0;
    QVariantList arguments;
    arguments << kind << action << endpoint
              << (payload ? QVariant(QString::fromStdString(payload->dump())) : QVariant()) << refNo << now
              << (storeId ? QVariant(*storeId) : QVariant()) << key << sentAt;
    const auto inserted = co_await db->execute(
        u"INSERT INTO queue (kind, action, endpoint, method, payload, ref_no, attempts, created_at, "
        "store_id, idempotency_key, sent_at) VALUES (?, ?, ?, 'POST', ?, ?, 0, ?, ?, ?, ?)"_s,
        arguments);
    if (!self)
        co_return 0;
    co_await refreshCounters(db);
    if (!self)
        co_return 0;
    Q_EMIT changed();
    co_return inserted.ok() ? inserted.value().lastInsertId : 0;
}

QCoro::Task<void> PdaOfflineQueue::flush() {
    if (m_flushGuard || m_flushing || m_db.closed())
        co_return;
    QPointer<PdaOfflineQueue> self(this);
    m_flushGuard = true;
    try {
        co_await flushInner();
    } catch (...) {
        // A replay never reports to the user; what it left shows in the counters.
    }
    if (self)
        m_flushGuard = false;
}

QCoro::Task<void> PdaOfflineQueue::loadCounters() {
    QPointer<PdaOfflineQueue> self(this);
    const std::shared_ptr<SqliteDatabase> db = co_await database();
    if (!self || !db)
        co_return;
    co_await refreshCounters(db);
    if (self)
        Q_EMIT changed();
}

QCoro::Task<void> PdaOfflineQueue::dispose() {
    disconnect(this, &PdaOfflineQueue::changed, nullptr, nullptr);
    return m_db.close();
}

QCoro::Task<void> PdaOfflineQueue::flushInner() {
    QPointer<PdaOfflineQueue> self(this);
    const std::shared_ptr<SqliteDatabase> db = co_await database();
    if (!self || !db)
        co_return;
    QVariantList below;
    below << kMaxAttempts;
    const auto selected = co_await db->query(
        u"SELECT id, kind, action, endpoint, method, payload, ref_no, store_id, idempotency_key, sent_at "
        "FROM queue WHERE attempts < ? "
        "ORDER BY created_at ASC, id ASC"_s,
        below);
    if (!self || !selected.ok() || selected.value().isEmpty())
        co_return;

    m_flushing = true;
    Q_EMIT changed();
    const SqlRows& rows = selected.value();
    try {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            Row row;
            row.id = rows.value(i, u"id"_s).toLongLong();
            row.kind = text(rows.value(i, u"kind"_s));
            row.action = text(rows.value(i, u"action"_s));
            row.endpoint = text(rows.value(i, u"endpoint"_s));
            const QString method = text(rows.value(i, u"method"_s));
            row.method = method.isEmpty() ? u"POST"_s : method.toUpper();
            row.refNo = text(rows.value(i, u"ref_no"_s));
            const QVariant storeId = rows.value(i, u"store_id"_s);
            if (!storeId.isNull())
                row.storeId = storeId.toLongLong();
            row.idempotencyKey = text(rows.value(i, u"idempotency_key"_s));
            row.sent = !rows.value(i, u"sent_at"_s).isNull();

            if (row.endpoint.isEmpty()) {
                co_await deleteRow(db, row.id);
                if (!self)
                    co_return;
                continue;
            }
            // A payload that is not a JSON object cannot be replayed as anything.
            std::optional<Json> body;
            const QString payload = text(rows.value(i, u"payload"_s));
            if (!payload.isEmpty()) {
                Json parsed = Json::parse(payload.toStdString(), nullptr, false);
                if (parsed.is_discarded() || !parsed.is_object()) {
                    co_await deleteRow(db, row.id);
                    if (!self)
                        co_return;
                    continue;
                }
                body = std::move(parsed);
            }

            std::optional<Replay> replay;
            try {
                replay = co_await replayRow(db, row, body);
            } catch (...) {
                replay.reset();
            }
            if (!self)
                co_return;
            if (!replay) {
                co_await bumpAttempt(db, row.id, kReplayBroke);
            } else if (replay->giveUp) {
                co_await giveUpRow(db, row.id,
                                   replay->result.isFailure() ? replay->result.error()->userMessage()
                                                              : QString());
            } else if (replay->result.isSuccess()) {
                co_await deleteRow(db, row.id);
            } else {
                const ApiException& error = *replay->result.error();
                const int status = error.statusCode.value_or(0);
                // The service was never reached (no network, refused
                // connection) or nobody is signed in: that says nothing about
                // this row, so it costs no attempt, and the rows behind it
                // would meet the same; they all wait for the next flush.
                // Otherwise a terminal offline for a while would give up its
                // whole queue one resume at a time.
                const bool unreached = status == 0 && error.kind == ApiErrorKind::network;
                if (unreached || error.kind == ApiErrorKind::unauthorized)
                    break;
                if (status == 409)
                    co_await deleteRow(db, row.id);
                else if (status == 403 || status == 404 || status == 422)
                    co_await giveUpRow(db, row.id, error.userMessage());
                else
                    co_await bumpAttempt(db, row.id, error.userMessage());
            }
            if (!self)
                co_return;
        }
    } catch (...) {
        if (self)
            m_flushing = false;
        throw;
    }
    m_flushing = false;
    co_await refreshCounters(db);
    if (self)
        Q_EMIT changed();
}

QCoro::Task<PdaOfflineQueue::Replay> PdaOfflineQueue::replayRow(std::shared_ptr<SqliteDatabase> db,
                                                                const Row& row,
                                                                const std::optional<Json>& body) {
    if (row.kind == kAdjustCreate)
        co_return co_await replayAdjustCreate(std::move(db), row, body);
    if (row.kind == kPickComplete)
        co_return co_await replayPickComplete(row, body);
    Replay replay;
    const QByteArray method =
        row.method == u"PUT"_s || row.method == u"PATCH"_s ? row.method.toLatin1() : QByteArray("POST");
    replay.result = co_await m_client.send(method, row.endpoint, body, repeatable(row));
    co_return replay;
}

// Creates the damage-out document and confirms it. The creation goes out at
// most once (see the class comment). Once the service has the document, the
// row becomes the plain confirmation of its id (written before confirming, so
// a crash during the confirmation leaves only the confirmation to do).
QCoro::Task<PdaOfflineQueue::Replay> PdaOfflineQueue::replayAdjustCreate(std::shared_ptr<SqliteDatabase> db,
                                                                         const Row& row,
                                                                         const std::optional<Json>& body) {
    QPointer<PdaOfflineQueue> self(this);
    Replay replay;
    if (row.sent) {
        replay.result = failure(kAdjustMayExist);
        replay.giveUp = true;
        co_return replay;
    }
    // The creation cannot be repeated, so it is only sent to a service that
    // answers now: a refused connection or a failing gateway would otherwise
    // cost the row for nothing, since its failure cannot be told from a
    // connection that broke after the service booked the document.
    const ApiResult<Json> probe =
        co_await m_client.send("GET", PdaApi::adjustsPath(), std::nullopt, repeatable(row));
    if (!self)
        co_return replay;
    if (probe.isFailure() &&
        (!isRefusal(*probe.error()) || probe.error()->kind == ApiErrorKind::unauthorized)) {
        replay.result = probe;
        co_return replay;
    }

    QVariantList marked;
    marked << QDateTime::currentMSecsSinceEpoch() << row.id;
    const auto marking = co_await db->execute(u"UPDATE queue SET sent_at = ? WHERE id = ?"_s, marked);
    if (!self)
        co_return replay;
    if (!marking.ok() || marking.value().changes != 1) {
        replay.result = failure(kNotMarked);
        co_return replay;
    }

    ApiPostOptions once;
    once.timeout = m_requestTimeout;
    once.storeId = row.storeId;
    if (!row.idempotencyKey.isEmpty())
        once.headers.append({PdaApi::kIdempotencyKeyHeader, row.idempotencyKey.toUtf8()});
    const ApiResult<Json> created = co_await m_client.post(PdaApi::adjustsPath(), body, once);
    if (!self)
        co_return replay;
    if (created.isFailure()) {
        if (isRefusal(*created.error())) {
            // Turned down, so nothing was booked: the row goes back to unsent
            // and the usual rules decide whether it is tried again.
            QVariantList arguments;
            arguments << row.id;
            co_await db->execute(u"UPDATE queue SET sent_at = NULL WHERE id = ?"_s, arguments);
            replay.result = created;
        } else {
            replay.result = failure(kAdjustMayExist);
            replay.giveUp = true;
        }
        co_return replay;
    }
    // An empty answer is also what a body cut off or unreadable on the way
    // reads as: it says nothing about the document.
    if (created.data().empty()) {
        replay.result = failure(kAdjustMayExist);
        replay.giveUp = true;
        co_return replay;
    }
    const Json* data = jsonMap(jsonAt(created.data(), "data"));
    const std::optional<qint64> newId = jsonIntOrNull(jsonAt(data ? *data : created.data(), "id"));
    if (!newId || *newId <= 0) {
        replay.result = failure(kNoAdjustNumber);
        replay.giveUp = true;
        co_return replay;
    }
    QVariantList arguments;
    arguments << PdaApi::adjustConfirmPath(*newId) << QString(u"ADJUST-"_s + QString::number(*newId))
              << row.id;
    const auto rewritten = co_await db->execute(u"UPDATE queue SET kind = 'adjust', action = 'confirm', "
                                                u"endpoint = ?, method = 'POST', payload = NULL, "
                                                "ref_no = ?, sent_at = NULL WHERE id = ?"_s,
                                                arguments);
    if (!self)
        co_return replay;
    if (!rewritten.ok()) {
        // The row still says "create, sent": it is given up, never created again.
        replay.result = failure(kAdjustUnrecorded);
        replay.giveUp = true;
        co_return replay;
    }
    replay.result = co_await m_client.post(PdaApi::adjustConfirmPath(*newId), std::nullopt, repeatable(row));
    co_return replay;
}

// Writes the picked quantities back, then completes the pick. The pick id comes
// from the reference "PICK-" + id.
QCoro::Task<PdaOfflineQueue::Replay> PdaOfflineQueue::replayPickComplete(const Row& row,
                                                                         const std::optional<Json>& body) {
    QPointer<PdaOfflineQueue> self(this);
    Replay replay;
    QString pickId = row.refNo;
    pickId.remove(u"PICK-"_s);
    static const Json kNone;
    const Json& items = body ? jsonAt(*body, "items") : kNone;
    if (!PdaApi::isPathSegment(pickId) || !items.is_array() || items.empty()) {
        replay.result = failure(kPickIncomplete);
        co_return replay;
    }
    Json picked = Json::object();
    picked["items"] = items;
    const ApiResult<Json> written =
        co_await m_client.post(PdaApi::pickPickPath(pickId), picked, repeatable(row));
    if (!self || written.isFailure()) {
        replay.result = written;
        co_return replay;
    }
    replay.result = co_await m_client.post(PdaApi::pickCompletePath(pickId), std::nullopt, repeatable(row));
    co_return replay;
}

// Every replayed request but the damage-out creation may be repeated by the
// client: the service answers a repeat of an operation it already has with 409,
// which the replay takes as done. Each goes to the row's own store.
ApiPostOptions PdaOfflineQueue::repeatable(const Row& row) const {
    ApiPostOptions options;
    options.idempotent = true;
    options.timeout = m_requestTimeout;
    options.storeId = row.storeId;
    return options;
}

QCoro::Task<void> PdaOfflineQueue::bumpAttempt(std::shared_ptr<SqliteDatabase> db, qint64 id, QString error) {
    QVariantList arguments;
    arguments << error << id;
    co_await db->execute(u"UPDATE queue SET attempts = attempts + 1, last_error = ? WHERE id = ?"_s,
                         arguments);
}

QCoro::Task<void> PdaOfflineQueue::giveUpRow(std::shared_ptr<SqliteDatabase> db, qint64 id, QString error) {
    QVariantList arguments;
    arguments << kMaxAttempts << error << id;
    co_await db->execute(u"UPDATE queue SET attempts = ?, last_error = ? WHERE id = ?"_s, arguments);
}

QCoro::Task<void> PdaOfflineQueue::deleteRow(std::shared_ptr<SqliteDatabase> db, qint64 id) {
    QVariantList arguments;
    arguments << id;
    co_await db->execute(u"DELETE FROM queue WHERE id = ?"_s, arguments);
}

QCoro::Task<void> PdaOfflineQueue::refreshCounters(std::shared_ptr<SqliteDatabase> db) {
    QPointer<PdaOfflineQueue> self(this);
    QVariantList arguments;
    arguments << kMaxAttempts;
    const auto counted = co_await db->query(
        u"SELECT COUNT(*) AS c, COALESCE(SUM(CASE WHEN attempts >= ?1 THEN 1 ELSE 0 END), 0) AS f FROM queue"_s,
        arguments);
    if (!self || !counted.ok())
        co_return;
    m_pendingCount = counted.value().value(0, u"c"_s).toInt();
    m_failedCount = counted.value().value(0, u"f"_s).toInt();
}

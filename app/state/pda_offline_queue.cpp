#include "state/pda_offline_queue.h"

#include "api/api_client.h"
#include "api/pda_api.h"
#include "platform/sqlite_client.h"
#include "util/fire_and_forget.h"
#include "util/json_num.h"
#include "util/logging.h"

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
const QString kNotKept = u"当前无网络，本机也未能保存，请联网后重试"_s;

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

// No network or no answer in time: worth keeping for later. Anything else
// is an answer, and sending it again would meet the same.
bool isTransient(const ApiException& error) {
    return error.kind == ApiErrorKind::network || error.kind == ApiErrorKind::timeout;
}

// What the log says of a failure: its kind and status, never the service's text.
QString failureOf(const ApiException& error) {
    return apiErrorKindName(error.kind) +
           (error.statusCode ? u" "_s + QString::number(*error.statusCode) : QString());
}

// What the log says of an operation: its kind and path, which carry only ids
// (the reference of a damage-out may hold the clerk's words).
QString operationOf(const QString& kind, const QString& endpoint) {
    return kind + u" "_s + endpoint;
}

QString sqlFailureOf(const platform::SqlError& error) {
    return error.code + u": "_s + error.message;
}
} // namespace

PdaOperation PdaOperation::receiptCompletion(qint64 receiptId) {
    PdaOperation operation;
    operation.m_step = Step::completeReceipt;
    operation.m_id = receiptId;
    operation.m_kind = u"receipt"_s;
    operation.m_action = u"complete"_s;
    operation.m_endpoint = PdaApi::receiptCompletePath(receiptId);
    operation.m_refNo = u"RECEIPT-"_s + QString::number(receiptId);
    operation.m_sentText = u"入库成功"_s;
    operation.m_queuedText = u"当前无网络，已离线保存，联网后自动入库"_s;
    return operation;
}

PdaOperation PdaOperation::pickCompletion(qint64 pickId, const QList<PdaPickedLine>& lines) {
    PdaOperation operation;
    operation.m_step = Step::completePick;
    operation.m_id = pickId;
    operation.m_kind = kPickComplete;
    operation.m_action = u"writeback_and_complete"_s;
    operation.m_endpoint = PdaApi::pickCompletePath(QString::number(pickId));
    operation.m_refNo = u"PICK-"_s + QString::number(pickId);
    Json items = Json::array();
    for (const PdaPickedLine& line : lines)
        items.push_back(Json{{"id", line.id}, {"picked_qty", line.pickedQty}});
    Json payload = Json::object();
    payload["items"] = std::move(items);
    operation.m_payload = std::move(payload);
    operation.m_sentText = u"拣货完成，库存已扣减"_s;
    operation.m_queuedText = u"当前无网络，已离线保存，联网后自动出库"_s;
    return operation;
}

PdaOperation PdaOperation::adjustCreation(const PdaAdjustDraft& draft) {
    PdaOperation operation;
    operation.m_step = Step::createAdjust;
    operation.m_typeLabel = draft.typeLabel;
    operation.m_kind = kAdjustCreate;
    operation.m_action = u"create_and_confirm"_s;
    operation.m_endpoint = PdaApi::adjustsPath();
    const QString reason = draft.reason.trimmed();
    operation.m_refNo = u"ADJUST-NEW-"_s + reason;
    // The body PdaApi::createAdjust sends, key for key.
    Json items = Json::array();
    for (const PdaAdjustLine& line : draft.lines)
        items.push_back(Json{
            {"product_id", line.productId}, {"quantity", line.quantity}, {"cost_price", line.costPrice}});
    Json payload = Json::object();
    payload["warehouse_id"] = draft.warehouseId;
    payload["adjust_type"] = draft.type.toStdString();
    payload["reason"] = reason.toStdString();
    payload["items"] = std::move(items);
    operation.m_payload = std::move(payload);
    operation.m_idempotencyKey = PdaApi::newIdempotencyKey();
    operation.m_queuedText = u"当前无网络，"_s + draft.typeLabel + u"已离线保存，联网后自动提交"_s;
    return operation;
}

PdaOperation PdaOperation::adjustConfirmation(qint64 adjustId, QString typeLabel) {
    PdaOperation operation;
    operation.m_step = Step::confirmAdjust;
    operation.m_id = adjustId;
    operation.m_typeLabel = std::move(typeLabel);
    operation.m_kind = u"adjust"_s;
    operation.m_action = u"confirm"_s;
    operation.m_endpoint = PdaApi::adjustConfirmPath(adjustId);
    operation.m_refNo = u"ADJUST-"_s + QString::number(adjustId);
    operation.m_queuedText = u"当前无网络，单据已建（待确认），联网后自动扣减库存"_s;
    operation.m_refusedLead = u"单据已建但确认失败："_s;
    return operation;
}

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
    int attempts = 0;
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
    // The store is the one the work was done in: read before any wait, during
    // which the clerk could switch stores.
    return insertRow(std::move(action), std::move(endpoint), std::move(kind), std::move(refNo),
                     std::move(payload), std::move(options), m_client.storeId);
}

QCoro::Task<qint64> PdaOfflineQueue::insertRow(QString action, QString endpoint, QString kind, QString refNo,
                                               std::optional<Json> payload, PdaEnqueueOptions options,
                                               std::optional<qint64> storeId) {
    QPointer<PdaOfflineQueue> self(this);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QVariant key;
    QVariant sentAt;
    if (kind == kAdjustCreate) {
        key = options.idempotencyKey.isEmpty() ? PdaApi::newIdempotencyKey() : options.idempotencyKey;
        if (options.mayHaveReachedService)
            sentAt = now;
    }
    const std::shared_ptr<SqliteDatabase> db = co_await database();
    if (!self)
        co_return 0;
    if (!db) {
        qCWarning(lcDb).noquote() << "offline queue unavailable:" << operationOf(kind, endpoint)
                                  << "was not kept";
        co_return 0;
    }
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
    if (!inserted.ok())
        qCWarning(lcDb).noquote() << "offline queue did not keep" << operationOf(kind, endpoint) << "-"
                                  << sqlFailureOf(inserted.error());
    co_await refreshCounters(db);
    if (!self)
        co_return 0;
    Q_EMIT changed();
    co_return inserted.ok() ? inserted.value().lastInsertId : 0;
}

QCoro::Task<PdaSendResult> PdaOfflineQueue::sendOrQueue(PdaOperation operation) {
    QPointer<PdaOfflineQueue> self(this);
    // The store the work is done in, also for the row kept: the clerk may
    // switch stores while the request is out.
    const std::optional<qint64> storeId = m_client.storeId;
    bool mayHaveReached = false;
    const ApiResult<Json> result = co_await sendNow(operation, storeId, &mayHaveReached);

    PdaSendResult outcome;
    if (result.isSuccess()) {
        outcome.outcome = PdaSendResult::Outcome::sent;
        outcome.answer = PdaApi::dataOf(result.data());
        outcome.message = operation.m_sentText;
        if (operation.m_step == PdaOperation::Step::confirmAdjust) {
            const QString number = jsonText(jsonAt(outcome.answer, "adjust_no"));
            outcome.message = operation.m_typeLabel + u"已完成"_s +
                              (number.isEmpty() ? QString() : u"（"_s + number + u"）"_s) + u"，库存已更新"_s;
        }
        co_return outcome;
    }
    const ApiException& error = *result.error();
    outcome.error = error;
    if (!isTransient(error)) {
        outcome.message = operation.m_refusedLead + error.displayText();
        co_return outcome;
    }
    if (!self) {
        qCWarning(lcSync).noquote() << operationOf(operation.m_kind, operation.m_endpoint) << "failed ("
                                    << failureOf(error) << ") while the terminal was closing: not kept";
        outcome.outcome = PdaSendResult::Outcome::dropped;
        co_return outcome;
    }
    PdaEnqueueOptions options;
    options.idempotencyKey = operation.m_idempotencyKey;
    options.mayHaveReachedService = mayHaveReached;
    const qint64 rowId = co_await insertRow(operation.m_action, operation.m_endpoint, operation.m_kind,
                                            operation.m_refNo, operation.m_payload, options, storeId);
    if (rowId <= 0) {
        outcome.message = kNotKept;
        co_return outcome;
    }
    outcome.outcome = PdaSendResult::Outcome::queued;
    outcome.rowId = rowId;
    outcome.mayHaveBeenBooked = mayHaveReached;
    // The row will be given up, not sent: saying it goes up by itself would
    // leave the clerk waiting for a document that may already exist.
    outcome.message = mayHaveReached ? u"网络中断，无法确认"_s + operation.m_typeLabel +
                                           u"是否已提交，请联网后到单据中心核对，勿重复提交"_s
                                     : operation.m_queuedText;
    co_return outcome;
}

QCoro::Task<ApiResult<Json>> PdaOfflineQueue::sendNow(const PdaOperation& operation,
                                                      std::optional<qint64> storeId, bool* mayHaveReached) {
    // Only the client is used after a wait: it outlives the queue.
    ErpApiClient& client = m_client;
    const ApiPostOptions once = sentOnce(storeId);
    switch (operation.m_step) {
    case PdaOperation::Step::completeReceipt:
    case PdaOperation::Step::confirmAdjust:
        co_return co_await client.post(operation.m_endpoint, std::nullopt, once);
    case PdaOperation::Step::completePick: {
        const QString pickId = QString::number(operation.m_id);
        const Json& items = jsonAt(*operation.m_payload, "items");
        if (!items.empty()) {
            const ApiResult<Json> written =
                co_await client.post(PdaApi::pickPickPath(pickId), operation.m_payload, once);
            if (written.isFailure())
                co_return written;
        }
        co_return co_await client.post(PdaApi::pickCompletePath(pickId), std::nullopt, once);
    }
    case PdaOperation::Step::createAdjust: {
        std::optional<ApiResult<Json>> down = co_await unanswered(once);
        if (down)
            co_return std::move(*down);
        ApiPostOptions create = once;
        create.headers.append({PdaApi::kIdempotencyKeyHeader, operation.m_idempotencyKey.toUtf8()});
        ApiResult<Json> created = co_await client.post(PdaApi::adjustsPath(), operation.m_payload, create);
        // The service answered just before: a creation without an answer may
        // have been booked, whatever broke on the way back.
        if (created.isFailure() && isTransient(*created.error()))
            *mayHaveReached = true;
        co_return created;
    }
    }
    co_return ApiResult<Json>::failure(ApiException(ApiErrorKind::unknown, QString()));
}

QCoro::Task<std::optional<ApiResult<Json>>> PdaOfflineQueue::unanswered(ApiPostOptions options) {
    ErpApiClient& client = m_client;
    ApiResult<Json> probe = co_await client.send("GET", PdaApi::adjustsPath(), std::nullopt, options);
    // A refusal is an answer too, unless it says nobody is signed in.
    if (probe.isFailure() &&
        (!isRefusal(*probe.error()) || probe.error()->kind == ApiErrorKind::unauthorized))
        co_return std::optional<ApiResult<Json>>(std::move(probe));
    co_return std::nullopt;
}

ApiPostOptions PdaOfflineQueue::sentOnce(std::optional<qint64> storeId) const {
    ApiPostOptions options;
    options.timeout = m_requestTimeout;
    options.storeId = storeId;
    return options;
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
        qCWarning(lcSync) << "replay of the offline queue broke off with an exception";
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
    if (!self)
        co_return;
    if (!db) {
        qCWarning(lcDb) << "offline queue unavailable: nothing replayed";
        co_return;
    }
    QVariantList below;
    below << kMaxAttempts;
    const auto selected = co_await db->query(
        u"SELECT id, kind, action, endpoint, method, payload, ref_no, store_id, idempotency_key, sent_at, "
        "attempts FROM queue WHERE attempts < ? "
        "ORDER BY created_at ASC, id ASC"_s,
        below);
    if (!self)
        co_return;
    if (!selected.ok()) {
        qCWarning(lcDb).noquote() << "offline queue could not be read:" << sqlFailureOf(selected.error());
        co_return;
    }
    if (selected.value().isEmpty())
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
            row.attempts = rows.value(i, u"attempts"_s).toInt();

            if (row.endpoint.isEmpty()) {
                qCWarning(lcSync).noquote()
                    << "offline row" << row.id << "(" << row.kind << ") has no endpoint: dropped";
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
                    qCWarning(lcSync).noquote()
                        << "offline row" << row.id << "(" << operationOf(row.kind, row.endpoint)
                        << ") has an unreadable payload: dropped";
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
                qCWarning(lcSync).noquote()
                    << "replay of offline row" << row.id << "(" << operationOf(row.kind, row.endpoint)
                    << ") broke off with an exception";
                co_await bumpAttempt(db, row.id, kReplayBroke);
            } else if (replay->giveUp) {
                // Our own texts, never the service's: they name no one.
                const QString why =
                    replay->result.isFailure() ? replay->result.error()->userMessage() : QString();
                qCWarning(lcSync).noquote() << "offline row" << row.id << "("
                                            << operationOf(row.kind, row.endpoint) << ") given up:" << why;
                co_await giveUpRow(db, row.id, why);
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
                if (unreached || error.kind == ApiErrorKind::unauthorized) {
                    qCInfo(lcSync).noquote()
                        << "offline replay waits at row" << row.id << "(" << failureOf(error) << ")";
                    break;
                }
                if (status == 409) {
                    qCInfo(lcSync).noquote()
                        << "offline row" << row.id << "(" << operationOf(row.kind, row.endpoint)
                        << ") was applied before: dropped";
                    co_await deleteRow(db, row.id);
                } else if (status == 403 || status == 404 || status == 422) {
                    qCWarning(lcSync).noquote()
                        << "offline row" << row.id << "(" << operationOf(row.kind, row.endpoint)
                        << ") refused (" << failureOf(error) << "): given up";
                    co_await giveUpRow(db, row.id, error.userMessage());
                } else {
                    const bool last = row.attempts + 1 >= kMaxAttempts;
                    qCWarning(lcSync).noquote()
                        << "replay of offline row" << row.id << "(" << operationOf(row.kind, row.endpoint)
                        << ") failed (" << failureOf(error) << "), attempt" << row.attempts + 1 << "of"
                        << kMaxAttempts << (last ? "- given up" : "- tried again later");
                    co_await bumpAttempt(db, row.id, error.userMessage());
                }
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
    std::optional<ApiResult<Json>> down = co_await unanswered(repeatable(row));
    if (!self)
        co_return replay;
    if (down) {
        replay.result = std::move(*down);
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
    const auto bumped = co_await db->execute(
        u"UPDATE queue SET attempts = attempts + 1, last_error = ? WHERE id = ?"_s, arguments);
    if (!bumped.ok())
        qCWarning(lcDb).noquote() << "offline row" << id
                                  << "keeps its attempts:" << sqlFailureOf(bumped.error());
}

QCoro::Task<void> PdaOfflineQueue::giveUpRow(std::shared_ptr<SqliteDatabase> db, qint64 id, QString error) {
    QVariantList arguments;
    arguments << kMaxAttempts << error << id;
    const auto givenUp =
        co_await db->execute(u"UPDATE queue SET attempts = ?, last_error = ? WHERE id = ?"_s, arguments);
    if (!givenUp.ok())
        qCWarning(lcDb).noquote() << "offline row" << id
                                  << "could not be given up:" << sqlFailureOf(givenUp.error());
}

QCoro::Task<void> PdaOfflineQueue::deleteRow(std::shared_ptr<SqliteDatabase> db, qint64 id) {
    QVariantList arguments;
    arguments << id;
    const auto deleted = co_await db->execute(u"DELETE FROM queue WHERE id = ?"_s, arguments);
    if (!deleted.ok())
        qCWarning(lcDb).noquote() << "offline row" << id
                                  << "could not be deleted:" << sqlFailureOf(deleted.error());
}

QCoro::Task<void> PdaOfflineQueue::refreshCounters(std::shared_ptr<SqliteDatabase> db) {
    QPointer<PdaOfflineQueue> self(this);
    QVariantList arguments;
    arguments << kMaxAttempts;
    const auto counted = co_await db->query(
        u"SELECT COUNT(*) AS c, COALESCE(SUM(CASE WHEN attempts >= ?1 THEN 1 ELSE 0 END), 0) AS f FROM queue"_s,
        arguments);
    if (!self)
        co_return;
    if (!counted.ok()) {
        qCWarning(lcDb).noquote() << "offline queue could not be counted:" << sqlFailureOf(counted.error());
        co_return;
    }
    m_pendingCount = counted.value().value(0, u"c"_s).toInt();
    m_failedCount = counted.value().value(0, u"f"_s).toInt();
}

#include "state/stocktake_session.h"

#include "api/api_client.h"
#include "platform/sqlite_client.h"
#include "state/stocktake_rows.h"
#include "state/stocktake_schema.h"
#include "util/fire_and_forget.h"
#include "util/json_num.h"

#include <QDateTime>
#include <QPointer>

#include <chrono>
#include <coroutine>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using platform::SqlBatchAnswer;
using platform::SqlRows;
using platform::SqlStatement;
using stocktake_rows::ProductRow;

namespace {

// After the counts went up, the service either takes the submission or says
// it already has it (409: an earlier attempt whose answer was lost landed).
bool submissionTaken(const ApiResult<Json>& submitted) {
    return submitted.isSuccess() || submitted.error()->statusCode == std::optional<int>(409);
}

const QString kDownloadFailed = u"商品清单拉取失败，使用本地缓存继续"_s;
const QString kStartTaskFirst = u"请先开始一次盘点任务"_s;
const QString kNotInCatalogue = u"云端商品库里也没有条码 "_s;
const QString kBadProductData = u"商品数据异常"_s;
const QString kNoTask = u"没有进行中的盘点任务"_s;
const QString kNothingCounted = u"还没有盘点任何商品"_s;
const QString kNoServerLines = u"盘点明细缺少服务端记录，请重新下载任务后再盘点"_s;
const QString kSubmitFailed = u"提交失败，已保存到本地稍后重试"_s;
// The disk refused a write or the database could not be opened: nothing was
// stored, so nothing may be reported as counted or saved.
// Submitting a large count: the upload and the hand-in each get this long.
constexpr std::chrono::milliseconds kSubmitTimeout{90000};
const QString kLocalStoreFailed = u"本地数据保存失败，请重试"_s;

const QString kProductColumns =
    u"id, name, sku, barcode, unit, system_qty, scanned_qty, item_id, updated_at"_s;

// All four counters in one statement. The counted products are read through
// their partial index, the row counts from the smallest index.
const QString kCountersSql =
    u"SELECT s.c AS scanned_count, s.q AS scanned_qty, (SELECT COUNT(*) FROM products) AS total_count, "
    "(SELECT COUNT(*) FROM pending) AS pending_count "
    "FROM (SELECT COUNT(*) AS c, COALESCE(SUM(scanned_qty), 0) AS q FROM products WHERE scanned_qty > 0) AS s"_s;

const QString kInsertLineSql =
    u"INSERT OR REPLACE INTO main.products (id, name, sku, barcode, unit, system_qty, item_id, scanned_qty, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s;

// After the new list is in: a line counted here before keeps that count
// instead of the service's.
const QString kRestoreKeptSql =
    u"UPDATE main.products SET scanned_qty = (SELECT k.scanned_qty FROM temp.stocktake_kept AS k "
    "WHERE k.item_id = products.item_id) WHERE item_id IN (SELECT item_id FROM temp.stocktake_kept)"_s;

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

Json jsonOf(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return Json();
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return Json(value.toLongLong());
    case QMetaType::Double:
        return Json(value.toDouble());
    default:
        return Json(value.toString().toStdString());
    }
}

Json rowObject(const SqlRows& rows, qsizetype row) {
    Json object = Json::object();
    for (const auto& [column, value] : rows.row(row))
        object[column.toStdString()] = jsonOf(value);
    return object;
}

QString withoutLeadingZeros(const QString& code) {
    qsizetype start = 0;
    while (start < code.size() && code.at(start) == u'0')
        ++start;
    return code.mid(start);
}

double positivePart(const QVariant& quantity) {
    const double value = quantity.toDouble();
    return value > 0 ? value : 0;
}

} // namespace

StocktakeSession::StocktakeSession(ErpApiClient& client, engine::Messenger& messenger, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_db(messenger, QString::fromLatin1(stocktake_schema::kFileName),
           [](platform::SqliteDatabase& db) -> QCoro::Task<bool> {
               const auto migrated =
                   co_await db.migrate(stocktake_schema::kVersion, &stocktake_schema::migrationSteps);
               if (!migrated.ok() || migrated.value() != stocktake_schema::kVersion)
                   co_return false;
               co_return (co_await db.batch(stocktake_schema::openingSteps())).ok();
           }) {}

StocktakeSession::~StocktakeSession() = default;

double StocktakeSession::progress() const {
    if (m_totalCount <= 0)
        return 0;
    return qBound(0.0, double(m_scannedCount) / double(m_totalCount), 1.0);
}

QCoro::Task<std::shared_ptr<platform::SqliteDatabase>> StocktakeSession::_database() {
    return m_db.get();
}

void StocktakeSession::_applyCounters(const SqlRows& rows) {
    if (rows.isEmpty())
        return;
    const QStringList& columns = rows.columns();
    if (columns.contains(u"scanned_count"_s))
        m_scannedCount = rows.value(0, u"scanned_count"_s).toInt();
    if (columns.contains(u"scanned_qty"_s))
        m_scannedQty = rows.value(0, u"scanned_qty"_s).toDouble();
    if (columns.contains(u"total_count"_s))
        m_totalCount = rows.value(0, u"total_count"_s).toInt();
    if (columns.contains(u"pending_count"_s))
        m_pendingCount = rows.value(0, u"pending_count"_s).toInt();
}

QCoro::Task<bool> StocktakeSession::_refreshCounters() {
    QPointer<StocktakeSession> self(this);
    const std::shared_ptr<platform::SqliteDatabase> db = co_await _database();
    if (!self || !db)
        co_return false;
    const auto rows = co_await db->query(kCountersSql);
    if (!self || !rows)
        co_return false;
    _applyCounters(rows.value());
    co_return true;
}

void StocktakeSession::_setMessage(std::optional<QString> message) {
    m_lastMessage = std::move(message);
}

bool StocktakeSession::_refuse(const QString& message) {
    _setMessage(message);
    _notify();
    return false;
}

QCoro::Task<std::shared_ptr<platform::SqliteDatabase>> StocktakeSession::_databaseOrSay() {
    QPointer<StocktakeSession> self(this);
    std::shared_ptr<platform::SqliteDatabase> db = co_await _database();
    if (self && !db)
        _refuse(kLocalStoreFailed);
    co_return db;
}

QCoro::Task<void> StocktakeSession::loadCounters() {
    QPointer<StocktakeSession> self(this);
    co_await _refreshCounters();
    if (self)
        _notify();
}

QCoro::Task<bool> StocktakeSession::start(qint64 taskId, QString taskName, std::optional<qint64> warehouseId,
                                          std::optional<QString> warehouseName) {
    QPointer<StocktakeSession> self(this);
    m_taskId = taskId;
    m_taskName = std::move(taskName);
    m_warehouseId = warehouseId;
    m_warehouseName = std::move(warehouseName);
    m_lastMessage.reset();
    _notify();

    const std::shared_ptr<platform::SqliteDatabase> db = co_await _databaseOrSay();
    if (!self || !db)
        co_return true;

    QList<QPair<QString, QString>> query;
    if (warehouseId)
        query.append({u"warehouse_id"_s, QString::number(*warehouseId)});
    query.append({u"per_page"_s, u"2000"_s});
    const ApiResult<Json> answer =
        co_await m_client.get(u"/stock-counts/"_s + QString::number(taskId), query, 60s);
    if (!self)
        co_return true;

    bool stored = false;
    if (answer.isSuccess()) {
        const std::vector<Json> lines = stocktake_rows::countLines(std::move(answer).data());
        const qint64 now = nowMs();
        // One transaction from reading the kept counts to the last row: a scan
        // committed meanwhile is either kept or lands after the new list, never lost.
        QList<SqlStatement> batch;
        batch.reserve(qsizetype(lines.size()) + 7);
        batch.append({u"CREATE TEMP TABLE IF NOT EXISTS stocktake_kept (item_id INTEGER PRIMARY KEY, "
                      "scanned_qty REAL)"_s});
        batch.append({u"DELETE FROM temp.stocktake_kept"_s});
        batch.append({u"INSERT OR REPLACE INTO temp.stocktake_kept (item_id, scanned_qty) SELECT item_id, "
                      "scanned_qty FROM main.products WHERE item_id IS NOT NULL AND scanned_qty > 0 "
                      "ORDER BY id"_s});
        batch.append({u"DELETE FROM main.products"_s});
        for (const Json& line : lines) {
            const ProductRow row = stocktake_rows::rowOfCountLine(line);
            batch.append({kInsertLineSql,
                          {row.id, row.name, row.sku, row.barcode, row.unit, row.systemQty, row.itemId,
                           row.actualQty, now}});
        }
        batch.append({kRestoreKeptSql});
        batch.append({u"DELETE FROM temp.stocktake_kept"_s});
        batch.append({kCountersSql, {}, true});
        const auto done = co_await db->batch(std::move(batch));
        if (!self)
            co_return true;
        if (done) {
            _applyCounters(done.value().last().rows);
            stored = true;
        }
    }
    if (!stored) {
        _setMessage(kDownloadFailed);
        co_await _refreshCounters();
        if (!self)
            co_return true;
    }
    _notify();
    co_return true;
}

QCoro::Task<std::optional<Json>> StocktakeSession::findByCode(QString code) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    QPointer<StocktakeSession> self(this);
    const std::shared_ptr<platform::SqliteDatabase> db = co_await _database();
    if (!self || !db)
        co_return std::nullopt;

    const QString select = u"SELECT "_s + kProductColumns + u" FROM products WHERE "_s;
    QList<QPair<QString, QString>> lookups;
    lookups.append({u"barcode = ?1 OR sku = ?1"_s, trimmed});
    lookups.append({u"LOWER(TRIM(COALESCE(barcode, ''))) = ?1 OR LOWER(TRIM(COALESCE(sku, ''))) = ?1"_s,
                    trimmed.toLower()});
    const QString unpadded = withoutLeadingZeros(trimmed);
    if (!unpadded.isEmpty() && unpadded != trimmed)
        lookups.append({u"barcode = ?1 OR sku = ?1"_s, unpadded});

    for (const auto& [where, value] : lookups) {
        const QVariantList arguments{value};
        const auto rows = co_await db->query(select + where + u" LIMIT 1"_s, arguments);
        if (!self)
            co_return std::nullopt;
        if (rows && !rows.value().isEmpty())
            co_return rowObject(rows.value(), 0);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> StocktakeSession::recordScan(qint64 id, double qty, bool accumulate) {
    QPointer<StocktakeSession> self(this);
    const std::shared_ptr<platform::SqliteDatabase> db = co_await _databaseOrSay();
    if (!self || !db)
        co_return false;
    // The row's quantity before and after the change, read in the change's own
    // transaction, moves the counters by exactly what the change did: a scan
    // costs no walk over the counted products, however many there are.
    const QString quantityOfRow = u"SELECT scanned_qty FROM products WHERE id = ?"_s;
    const QString update = accumulate ? u"UPDATE products SET scanned_qty = COALESCE(scanned_qty, 0) + ?, "
                                        "updated_at = ? WHERE id = ?"_s
                                      : u"UPDATE products SET scanned_qty = ?, updated_at = ? WHERE id = ?"_s;
    QList<SqlStatement> batch;
    batch.append({quantityOfRow, {id}, true});
    batch.append({update, {qty, nowMs(), id}});
    batch.append({quantityOfRow, {id}, true});
    batch.append({u"SELECT COUNT(*) AS pending_count FROM pending"_s, {}, true});
    const auto done = co_await db->batch(std::move(batch));
    if (!self)
        co_return false;
    if (!done)
        co_return _refuse(kLocalStoreFailed);
    const QList<SqlBatchAnswer>& answers = done.value();
    const bool changed = answers.at(1).change.changes > 0;
    if (changed) {
        const QVariant before = answers.at(0).rows.value(0, 0);
        const QVariant after = answers.at(2).rows.value(0, 0);
        m_scannedCount += int(positivePart(after) > 0) - int(positivePart(before) > 0);
        m_scannedQty += positivePart(after) - positivePart(before);
        if (m_scannedCount <= 0) {
            m_scannedCount = 0;
            m_scannedQty = 0; // no rounding residue once nothing is counted
        }
    }
    _applyCounters(answers.at(3).rows);
    _notify();
    co_return changed;
}

QCoro::Task<bool> StocktakeSession::addUnknownProduct(QString code) {
    QPointer<StocktakeSession> self(this);
    if (!m_taskId)
        co_return _refuse(kStartTaskFirst);
    QList<QPair<QString, QString>> query;
    query.append({u"keyword"_s, code});
    query.append({u"per_page"_s, u"10"_s});
    if (m_warehouseId)
        query.append({u"warehouse_id"_s, QString::number(*m_warehouseId)});
    const ApiResult<Json> answer = co_await m_client.get(u"/products"_s, query);
    if (!self)
        co_return false;
    if (answer.isFailure())
        co_return _refuse(answer.error()->userMessage());
    const std::optional<Json> match =
        stocktake_rows::findCatalogueMatch(ErpApiClient::extractList(answer.data()), code);
    if (!match)
        co_return _refuse(kNotInCatalogue + code);
    const qint64 id = jsonIntTruncOrNull(jsonAt(*match, "id")).value_or(0);
    if (id <= 0)
        co_return _refuse(kBadProductData);

    const std::shared_ptr<platform::SqliteDatabase> db = co_await _databaseOrSay();
    if (!self || !db)
        co_return false;
    const ProductRow row = stocktake_rows::rowOfCatalogueProduct(*match, id);
    // A product already in the list under another code keeps its count line,
    // its count and its names; it only learns the catalogue's codes, so the
    // code just scanned finds it.
    QList<SqlStatement> batch;
    batch.append({u"INSERT INTO products (id, name, sku, barcode, unit, system_qty, item_id, scanned_qty, "
                  "updated_at) VALUES (?, ?, ?, ?, ?, 0, NULL, 0, ?) ON CONFLICT(id) DO UPDATE SET "
                  "sku = COALESCE(excluded.sku, sku), barcode = COALESCE(excluded.barcode, barcode), "
                  "updated_at = excluded.updated_at"_s,
                  {row.id, row.name, row.sku, row.barcode, row.unit, nowMs()}});
    batch.append({kCountersSql, {}, true});
    const auto done = co_await db->batch(std::move(batch));
    if (!self)
        co_return false;
    if (!done)
        co_return _refuse(kLocalStoreFailed);
    m_lastMessage.reset();
    _applyCounters(done.value().last().rows);
    _notify();
    co_return true;
}

QCoro::Task<bool> StocktakeSession::submit() {
    QPointer<StocktakeSession> self(this);
    if (!m_taskId)
        co_return _refuse(kNoTask);
    const qint64 taskId = *m_taskId;
    const std::optional<qint64> warehouseId = m_warehouseId;

    const std::shared_ptr<platform::SqliteDatabase> db = co_await _databaseOrSay();
    if (!self || !db)
        co_return false;
    const auto counted = co_await db->query(
        u"SELECT id, item_id, scanned_qty, updated_at FROM products WHERE scanned_qty > 0 ORDER BY id"_s);
    if (!self)
        co_return false;
    if (!counted)
        co_return _refuse(kLocalStoreFailed);
    const SqlRows& rows = counted.value();
    if (rows.isEmpty())
        co_return _refuse(kNothingCounted);

    std::vector<stocktake_rows::CountedProduct> items;
    items.reserve(size_t(rows.size()));
    Json uploadItems = Json::array();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        stocktake_rows::CountedProduct item;
        item.productId = rows.value(i, 0).toLongLong();
        const QVariant itemId = rows.value(i, 1);
        if (!itemId.isNull())
            item.itemId = itemId.toLongLong();
        item.quantity = rows.value(i, 2).toDouble();
        if (item.itemId) {
            Json entry = Json::object();
            entry["id"] = *item.itemId;
            entry["actual_qty"] = item.quantity;
            uploadItems.push_back(std::move(entry));
        }
        items.push_back(item);
    }
    const Json body = stocktake_rows::submitBody(taskId, warehouseId, items);

    // Stored and committed before anything is sent: whatever happens to the
    // upload, the count survives for flushPending.
    QList<SqlStatement> store;
    store.append({u"INSERT INTO pending (task_id, payload, created_at) VALUES (?, ?, ?)"_s,
                  {taskId, QString::fromStdString(body.dump()), nowMs()}});
    store.append({u"SELECT COUNT(*) AS pending_count FROM pending"_s, {}, true});
    const auto stored = co_await db->batch(std::move(store));
    if (!self)
        co_return false;
    if (!stored)
        co_return _refuse(kLocalStoreFailed);
    const qint64 pendingId = stored.value().first().change.lastInsertId;
    _applyCounters(stored.value().last().rows);

    m_flushing = true;
    _notify();

    const qsizetype outsideList = qsizetype(items.size()) - qsizetype(uploadItems.size());
    auto fail = [this](const QString& message) {
        _setMessage(message);
        m_flushing = false;
        _notify();
    };
    if (uploadItems.empty()) {
        fail(kNoServerLines);
        co_return false;
    }
    if (outsideList > 0)
        _setMessage(u"有 "_s + QString::number(outsideList) + u" 项清单外商品无法上传差异，其余已提交"_s);

    const std::optional<ApiException> refused =
        co_await _handIn(taskId, std::move(uploadItems), kSubmitTimeout);
    if (!self)
        co_return false;
    if (refused) {
        fail(refused->userMessage());
        co_return false;
    }

    // Only the quantities that went up are cleared: a product counted again
    // while the upload ran keeps its newer count for the next submission.
    QList<SqlStatement> settle;
    settle.append({u"DELETE FROM pending WHERE id = ?"_s, {pendingId}});
    for (qsizetype i = 0; i < rows.size(); ++i)
        settle.append(
            {u"UPDATE products SET scanned_qty = 0 WHERE id = ? AND scanned_qty = ? AND updated_at IS ?"_s,
             {rows.value(i, 0), rows.value(i, 2), rows.value(i, 3)}});
    settle.append({kCountersSql, {}, true});
    const auto settled = co_await db->batch(std::move(settle));
    if (!self)
        co_return false;
    if (!settled) {
        fail(kSubmitFailed);
        co_return false;
    }
    if (outsideList == 0)
        m_lastMessage.reset();
    _applyCounters(settled.value().last().rows);
    m_flushing = false;
    _notify();
    co_return true;
}

QCoro::Task<std::optional<ApiException>> StocktakeSession::_handIn(qint64 taskId, Json items,
                                                                   std::chrono::milliseconds timeout) {
    // Only the client is used after a wait: it outlives this store.
    ErpApiClient& client = m_client;
    const QString taskPath = u"/stock-counts/"_s + QString::number(taskId);
    Json itemsBody = Json::object();
    itemsBody["items"] = std::move(items);
    const ApiResult<Json> put = co_await client.put(taskPath + u"/items"_s, itemsBody, timeout);
    if (put.isFailure())
        co_return put.error();
    ApiPostOptions options;
    options.idempotent = true;
    options.timeout = timeout;
    const ApiResult<Json> submitted = co_await client.post(taskPath + u"/submit"_s, std::nullopt, options);
    if (!submissionTaken(submitted))
        co_return submitted.error();
    co_return std::nullopt;
}

void StocktakeSession::end() {
    m_taskId.reset();
    m_taskName.reset();
    m_warehouseId.reset();
    m_warehouseName.reset();
    m_scannedCount = 0;
    m_totalCount = 0;
    m_scannedQty = 0;
    _notify();
}

QCoro::Task<void> StocktakeSession::flushPending() {
    if (_flushGuard || m_flushing)
        co_return;
    QPointer<StocktakeSession> self(this);
    _flushGuard = true;
    try {
        co_await _flushPendingInner();
    } catch (...) {
        // An upload reports nothing; what it left stays pending for the next run.
        if (self)
            m_flushing = false;
    }
    if (self)
        _flushGuard = false;
}

QCoro::Task<void> StocktakeSession::_flushPendingInner() {
    QPointer<StocktakeSession> self(this);
    const std::shared_ptr<platform::SqliteDatabase> db = co_await _database();
    if (!self || !db)
        co_return;
    const auto pending =
        co_await db->query(u"SELECT id, task_id, payload FROM pending ORDER BY created_at, id"_s);
    // A submit that began meanwhile is sending its own row: sending it here
    // too would submit the same count twice.
    if (!self || m_flushing || !pending || pending.value().isEmpty())
        co_return;

    m_flushing = true;
    _notify();
    const SqlRows& rows = pending.value();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariantList rowId{rows.value(i, 0)};
        const qint64 taskId = rows.value(i, 1).toLongLong();
        const QString deleteRow = u"DELETE FROM pending WHERE id = ?"_s;
        if (taskId <= 0) {
            co_await db->execute(deleteRow, rowId);
            if (!self)
                co_return;
            continue;
        }
        const Json payload = Json::parse(rows.value(i, 2).toString().toStdString(), nullptr, false);
        // A payload this build cannot read is kept (it is the only copy of
        // that count) but must not hold back the rows behind it.
        if (!payload.is_object())
            continue;
        Json items = stocktake_rows::uploadItemsOf(payload);
        if (items.empty()) {
            co_await db->execute(deleteRow, rowId);
            if (!self)
                co_return;
            continue;
        }
        const std::optional<ApiException> refused =
            co_await _handIn(taskId, std::move(items), ErpApiClient::kDefaultTimeout);
        if (!self)
            co_return;
        if (refused)
            continue;
        co_await db->execute(deleteRow, rowId);
        if (!self)
            co_return;
    }
    m_flushing = false;
    co_await _refreshCounters();
    if (self)
        _notify();
}

QCoro::Task<void> StocktakeSession::dispose() {
    return m_db.close();
}

#include "state/stocktake_session.h"

#include "api/api_client.h"
#include "platform/sqlite_client.h"
#include "state/paged_list.h"
#include "state/stocktake_rows.h"
#include "state/stocktake_schema.h"
#include "util/fire_and_forget.h"
#include "util/json_num.h"
#include "util/logging.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>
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

// A refusal that sending again cannot change: no access to the task in that
// store, no such task, or counts the task does not take.
bool refusedForGood(const ApiException& error) {
    const int status = error.statusCode.value_or(0);
    return status == 403 || status == 404 || status == 422;
}

const QString kDownloadFailed = u"商品清单拉取失败，使用本地缓存继续"_s;
const QString kStartTaskFirst = u"请先开始一次盘点任务"_s;
const QString kNotInCatalogue = u"云端商品库里也没有条码 "_s;
const QString kBadProductData = u"商品数据异常"_s;
const QString kNoTask = u"没有进行中的盘点任务"_s;
const QString kNothingCounted = u"还没有盘点任何商品"_s;
const QString kNoServerLines = u"盘点明细缺少服务端记录，请重新下载任务后再盘点"_s;
const QString kSubmitFailed = u"提交失败，已保存到本地稍后重试"_s;
const QString kHandedInBefore = u"该盘点单此前已提交，本次盘点数量未再上传"_s;
// Submitting a large count: the upload and the hand-in each get this long.
constexpr std::chrono::milliseconds kSubmitTimeout{90000};
// The disk refused a write or the database could not be opened: nothing was
// stored, so nothing may be reported as counted or saved.
const QString kLocalStoreFailed = u"本地数据保存失败，请重试"_s;

QString refusedMessage(qint64 taskId, const ApiException& error) {
    return u"盘点单 "_s + QString::number(taskId) + u" 的盘点数据被服务器拒绝，不再自动上传："_s +
           error.userMessage();
}

// All the counters in one statement. The counted products are read through
// their partial index, the row counts from the smallest index.
const QString kCountersSql =
    u"SELECT s.c AS scanned_count, s.q AS scanned_qty, (SELECT COUNT(*) FROM products) AS total_count, "
    "(SELECT COUNT(*) FROM pending) AS pending_count, "
    "(SELECT COUNT(*) FROM pending WHERE given_up <> 0) AS failed_count "
    "FROM (SELECT COUNT(*) AS c, COALESCE(SUM(scanned_qty), 0) AS q FROM products WHERE scanned_qty > 0) AS s"_s;

const QString kGiveUpSql = u"UPDATE pending SET given_up = 1, last_error = ? WHERE id = ?"_s;

const QString kPendingCountsSql =
    u"SELECT COUNT(*) AS pending_count, COALESCE(SUM(given_up <> 0), 0) AS failed_count FROM pending"_s;

const QString kInsertLineSql =
    u"INSERT OR REPLACE INTO main.products (id, name, sku, barcode, unit, system_qty, item_id, scanned_qty, "
    "updated_at, task_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s;

// After the new list is in: a line counted here before keeps that count
// instead of the service's.
const QString kRestoreKeptSql =
    u"UPDATE main.products SET scanned_qty = (SELECT k.scanned_qty FROM temp.stocktake_kept AS k "
    "WHERE k.item_id = products.item_id) WHERE item_id IN (SELECT item_id FROM temp.stocktake_kept)"_s;

// Products added from the catalogue for this task are no count lines, so the
// new list does not bring them back: they are put back with their counts. One
// the task now lists (the office added it) passes its count to that line.
const QString kSaveAddedSql =
    u"INSERT INTO temp.stocktake_added (id, name, sku, barcode, unit, system_qty, scanned_qty, updated_at) "
    "SELECT id, name, sku, barcode, unit, system_qty, scanned_qty, updated_at FROM main.products "
    "WHERE item_id IS NULL AND task_id = ?"_s;
const QString kCountAddedOnLinesSql =
    u"UPDATE main.products SET scanned_qty = (SELECT a.scanned_qty FROM temp.stocktake_added AS a "
    "WHERE a.id = products.id), updated_at = ? "
    "WHERE id IN (SELECT id FROM temp.stocktake_added WHERE scanned_qty > 0)"_s;
const QString kRestoreAddedSql =
    u"INSERT OR IGNORE INTO main.products (id, name, sku, barcode, unit, system_qty, scanned_qty, item_id, "
    "updated_at, task_id) SELECT id, name, sku, barcode, unit, system_qty, scanned_qty, NULL, updated_at, ? "
    "FROM temp.stocktake_added"_s;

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

QCoro::Task<std::shared_ptr<platform::SqliteDatabase>> StocktakeSession::database() {
    return m_db.get();
}

void StocktakeSession::applyCounters(const SqlRows& rows) {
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
    if (columns.contains(u"failed_count"_s))
        m_failedCount = rows.value(0, u"failed_count"_s).toInt();
}

QCoro::Task<bool> StocktakeSession::refreshCounters() {
    QPointer<StocktakeSession> self(this);
    const std::shared_ptr<platform::SqliteDatabase> db = co_await database();
    if (!self || !db)
        co_return false;
    const auto rows = co_await db->query(kCountersSql);
    if (!self)
        co_return false;
    if (!rows) {
        qCWarning(lcDb).noquote() << "stocktake counters could not be read:" << rows.error().code
                                  << rows.error().message;
        co_return false;
    }
    applyCounters(rows.value());
    co_return true;
}

void StocktakeSession::setMessage(std::optional<QString> message) {
    m_lastMessage = std::move(message);
}

bool StocktakeSession::refuse(const QString& message) {
    setMessage(message);
    notify();
    return false;
}

QCoro::Task<std::shared_ptr<platform::SqliteDatabase>> StocktakeSession::databaseOrSay() {
    QPointer<StocktakeSession> self(this);
    std::shared_ptr<platform::SqliteDatabase> db = co_await database();
    if (self && !db)
        refuse(kLocalStoreFailed);
    co_return db;
}

QCoro::Task<void> StocktakeSession::loadCounters() {
    QPointer<StocktakeSession> self(this);
    co_await refreshCounters();
    if (self)
        notify();
}

QCoro::Task<bool> StocktakeSession::start(qint64 taskId, QString taskName, std::optional<qint64> warehouseId,
                                          std::optional<QString> warehouseName) {
    QPointer<StocktakeSession> self(this);
    m_taskId = taskId;
    m_taskName = std::move(taskName);
    m_warehouseId = warehouseId;
    m_warehouseName = std::move(warehouseName);
    m_lastMessage.reset();
    notify();

    const std::shared_ptr<platform::SqliteDatabase> db = co_await databaseOrSay();
    if (!self || !db)
        co_return true;

    QList<QPair<QString, QString>> query;
    if (warehouseId)
        query.append({u"warehouse_id"_s, QString::number(*warehouseId)});
    query.append({u"per_page"_s, u"2000"_s});
    // A service may split a large task's lines into pages: all of them make
    // the list, and a list with pages missing is no list.
    ApiResult<std::vector<Json>> answer = co_await getEveryPage(
        m_client, u"/stock-counts/"_s + QString::number(taskId), query, 60s, &stocktake_rows::countLines);
    if (!self)
        co_return true;

    bool stored = false;
    if (answer.isSuccess()) {
        const std::vector<Json> lines = std::move(answer).data();
        const qint64 now = nowMs();
        // One transaction from reading the kept counts to the last row: a scan
        // committed meanwhile is either kept or lands after the new list, never lost.
        QList<SqlStatement> batch;
        batch.reserve(qsizetype(lines.size()) + 14);
        batch.append({u"CREATE TEMP TABLE IF NOT EXISTS stocktake_kept (item_id INTEGER PRIMARY KEY, "
                      "scanned_qty REAL)"_s});
        batch.append(
            {u"CREATE TEMP TABLE IF NOT EXISTS stocktake_added (id INTEGER PRIMARY KEY, name TEXT, "
             "sku TEXT, barcode TEXT, unit TEXT, system_qty REAL, scanned_qty REAL, updated_at INTEGER)"_s});
        batch.append({u"DELETE FROM temp.stocktake_kept"_s});
        batch.append({u"DELETE FROM temp.stocktake_added"_s});
        batch.append({u"INSERT OR REPLACE INTO temp.stocktake_kept (item_id, scanned_qty) SELECT item_id, "
                      "scanned_qty FROM main.products WHERE item_id IS NOT NULL AND scanned_qty > 0 "
                      "ORDER BY id"_s});
        batch.append({kSaveAddedSql, {taskId}});
        batch.append({u"DELETE FROM main.products"_s});
        for (const Json& line : lines) {
            const ProductRow row = stocktake_rows::rowOfCountLine(line);
            batch.append({kInsertLineSql,
                          {row.id, row.name, row.sku, row.barcode, row.unit, row.systemQty, row.itemId,
                           row.actualQty, now, taskId}});
        }
        batch.append({kRestoreKeptSql});
        batch.append({kCountAddedOnLinesSql, {now}});
        batch.append({kRestoreAddedSql, {taskId}});
        batch.append({u"DELETE FROM temp.stocktake_kept"_s});
        batch.append({u"DELETE FROM temp.stocktake_added"_s});
        batch.append({kCountersSql, {}, true});
        const auto done = co_await db->batch(std::move(batch));
        if (!self)
            co_return true;
        if (done) {
            applyCounters(done.value().last().rows);
            stored = true;
        } else {
            qCWarning(lcDb).noquote() << "product list of task" << taskId
                                      << "could not be stored:" << done.error().code << done.error().message;
        }
    } else {
        qCWarning(lcSync).noquote() << "product list of task" << taskId
                                    << "could not be downloaded:" << apiErrorKindName(answer.error()->kind)
                                    << answer.error()->statusCode.value_or(0);
    }
    if (!stored) {
        setMessage(kDownloadFailed);
        co_await refreshCounters();
        if (!self)
            co_return true;
    }
    notify();
    co_return true;
}

QCoro::Task<std::optional<Json>> StocktakeSession::findByCode(QString code) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    QPointer<StocktakeSession> self(this);
    const std::shared_ptr<platform::SqliteDatabase> db = co_await database();
    if (!self || !db)
        co_return std::nullopt;

    // Every form of the code in one statement, each through an index: an
    // unknown code costs about what a known one does.
    const QString lower = trimmed.toLower();
    const QString unpadded = withoutLeadingZeros(trimmed);
    const bool tryUnpadded = !unpadded.isEmpty() && unpadded != trimmed;
    const QVariantList arguments{stocktake_schema::codeKey(trimmed), lower,
                                 tryUnpadded ? QVariant(stocktake_schema::codeKey(unpadded)) : QVariant()};
    static const QString kFindSql = stocktake_schema::findByCodeSql();
    const auto found = co_await db->query(kFindSql, arguments);
    if (!self || !found)
        co_return std::nullopt;

    // The candidates share an index key with a form of the code; the match is
    // the best form they have: as stored, then case-folded, then without
    // leading zeros. Among equals the lowest id.
    const SqlRows& rows = found.value();
    auto codesOf = [&rows](qsizetype row) {
        QStringList codes;
        for (qsizetype column : {2, 3}) // sku, barcode
            if (const QVariant value = rows.value(row, column); !value.isNull())
                codes.append(value.toString());
        return codes;
    };
    int bestRank = 4;
    qsizetype best = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList codes = codesOf(i);
        int rank = 4;
        for (const QString& stored : codes) {
            if (stored == trimmed)
                rank = std::min(rank, 1);
            else if (stocktake_schema::codeKey(stored) == lower)
                rank = std::min(rank, 2);
            else if (tryUnpadded && stored == unpadded)
                rank = std::min(rank, 3);
        }
        if (rank < bestRank || (rank == bestRank && rank < 4 &&
                                rows.value(i, 0).toLongLong() < rows.value(best, 0).toLongLong())) {
            bestRank = rank;
            best = i;
        }
    }
    if (best < 0)
        co_return std::nullopt;
    co_return rowObject(rows, best);
}

QCoro::Task<bool> StocktakeSession::recordScan(qint64 id, double qty, bool accumulate) {
    QPointer<StocktakeSession> self(this);
    const std::shared_ptr<platform::SqliteDatabase> db = co_await databaseOrSay();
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
    batch.append({kPendingCountsSql, {}, true});
    const auto done = co_await db->batch(std::move(batch));
    if (!self)
        co_return false;
    if (!done) {
        qCWarning(lcDb).noquote() << "count of product" << id << "not stored:" << done.error().code
                                  << done.error().message;
        co_return refuse(kLocalStoreFailed);
    }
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
    applyCounters(answers.at(3).rows);
    notify();
    co_return changed;
}

QCoro::Task<bool> StocktakeSession::addUnknownProduct(QString code) {
    QPointer<StocktakeSession> self(this);
    if (!m_taskId)
        co_return refuse(kStartTaskFirst);
    const qint64 taskId = *m_taskId;
    QList<QPair<QString, QString>> query;
    query.append({u"keyword"_s, code});
    query.append({u"per_page"_s, u"10"_s});
    if (m_warehouseId)
        query.append({u"warehouse_id"_s, QString::number(*m_warehouseId)});
    const ApiResult<Json> answer = co_await m_client.get(u"/products"_s, query);
    if (!self)
        co_return false;
    if (answer.isFailure())
        co_return refuse(answer.error()->userMessage());
    const std::optional<Json> match =
        stocktake_rows::findCatalogueMatch(ErpApiClient::extractList(answer.data()), code);
    if (!match)
        co_return refuse(kNotInCatalogue + code);
    const qint64 id = jsonIntTruncOrNull(jsonAt(*match, "id")).value_or(0);
    if (id <= 0)
        co_return refuse(kBadProductData);

    const std::shared_ptr<platform::SqliteDatabase> db = co_await databaseOrSay();
    if (!self || !db)
        co_return false;
    const ProductRow row = stocktake_rows::rowOfCatalogueProduct(*match, id);
    // A product already in the list under another code keeps its count line,
    // its count and its names; it only learns the catalogue's codes, so the
    // code just scanned finds it. A new one has no book quantity (NULL), so
    // no false "账面 0" and surplus is shown for it.
    QList<SqlStatement> batch;
    batch.append(
        {u"INSERT INTO products (id, name, sku, barcode, unit, system_qty, item_id, scanned_qty, "
         "updated_at, task_id) VALUES (?, ?, ?, ?, ?, NULL, NULL, 0, ?, ?) ON CONFLICT(id) DO UPDATE SET "
         "sku = COALESCE(excluded.sku, sku), barcode = COALESCE(excluded.barcode, barcode), "
         "updated_at = excluded.updated_at"_s,
         {row.id, row.name, row.sku, row.barcode, row.unit, nowMs(), taskId}});
    batch.append({kCountersSql, {}, true});
    const auto done = co_await db->batch(std::move(batch));
    if (!self)
        co_return false;
    if (!done)
        co_return refuse(kLocalStoreFailed);
    m_lastMessage.reset();
    applyCounters(done.value().last().rows);
    notify();
    co_return true;
}

QCoro::Task<bool> StocktakeSession::submit() {
    QPointer<StocktakeSession> self(this);
    if (!m_taskId)
        co_return refuse(kNoTask);
    const qint64 taskId = *m_taskId;
    const std::optional<qint64> warehouseId = m_warehouseId;

    const std::shared_ptr<platform::SqliteDatabase> db = co_await databaseOrSay();
    if (!self || !db)
        co_return false;
    const auto counted = co_await db->query(
        u"SELECT id, item_id, scanned_qty, updated_at FROM products WHERE scanned_qty > 0 ORDER BY id"_s);
    if (!self)
        co_return false;
    if (!counted)
        co_return refuse(kLocalStoreFailed);
    const SqlRows& rows = counted.value();
    if (rows.isEmpty())
        co_return refuse(kNothingCounted);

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
    // The store the count is made in: it is booked there, also when it goes
    // up later with another store signed in.
    const std::optional<qint64> storeId = m_client.storeId;

    // Stored and committed before anything is sent: whatever happens to the
    // upload, the count survives for flushPending. It replaces an older count
    // of the same task, which could only ever be refused once this one is in.
    QList<SqlStatement> store;
    store.append({u"DELETE FROM pending WHERE task_id = ?"_s, {taskId}});
    store.append({u"INSERT INTO pending (task_id, payload, created_at, store_id) VALUES (?, ?, ?, ?)"_s,
                  {taskId, QString::fromStdString(body.dump()), nowMs(),
                   storeId ? QVariant(qlonglong(*storeId)) : QVariant()}});
    store.append({kPendingCountsSql, {}, true});
    const auto stored = co_await db->batch(std::move(store));
    if (!self)
        co_return false;
    if (!stored)
        co_return refuse(kLocalStoreFailed);
    const qint64 pendingId = stored.value().at(1).change.lastInsertId;
    applyCounters(stored.value().last().rows);

    m_flushing = true;
    notify();

    const qsizetype outsideList = qsizetype(items.size()) - qsizetype(uploadItems.size());
    auto fail = [this](const QString& message) {
        setMessage(message);
        m_flushing = false;
        notify();
    };
    if (uploadItems.empty()) {
        fail(kNoServerLines);
        co_return false;
    }
    if (outsideList > 0)
        setMessage(u"有 "_s + QString::number(outsideList) + u" 项清单外商品无法上传差异，其余已提交"_s);

    const HandIn handIn = co_await handInCounts(taskId, std::move(uploadItems), kSubmitTimeout, storeId);
    if (!self)
        co_return false;
    if (handIn.outcome == HandIn::Refused) {
        // Kept as the only copy of the count, but not sent again by itself.
        const QVariantList reason{handIn.error->userMessage(), pendingId};
        const auto givenUp = co_await db->execute(kGiveUpSql, reason);
        if (!self)
            co_return false;
        if (givenUp)
            ++m_failedCount;
    }
    if (handIn.outcome == HandIn::Refused || handIn.outcome == HandIn::Failed) {
        fail(handIn.error->userMessage());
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
    if (handIn.outcome == HandIn::Closed)
        setMessage(kHandedInBefore);
    else if (outsideList == 0)
        m_lastMessage.reset();
    applyCounters(settled.value().last().rows);
    m_flushing = false;
    notify();
    co_return true;
}

QCoro::Task<StocktakeSession::HandIn> StocktakeSession::handInCounts(qint64 taskId, Json items,
                                                                     std::chrono::milliseconds timeout,
                                                                     std::optional<qint64> storeId) {
    // Only the client is used after a wait: it outlives this store.
    ErpApiClient& client = m_client;
    const QString taskPath = u"/stock-counts/"_s + QString::number(taskId);
    ApiPostOptions options;
    options.idempotent = true;
    options.timeout = timeout;
    options.storeId = storeId;
    Json itemsBody = Json::object();
    itemsBody["items"] = std::move(items);
    const ApiResult<Json> put =
        co_await client.send(QByteArrayLiteral("PUT"), taskPath + u"/items"_s, itemsBody, options);
    if (put.isFailure()) {
        const ApiException& error = *put.error();
        // Handed in already (an earlier upload, or another terminal): the
        // counts can never go up, and sending them again would only repeat that.
        if (error.statusCode == std::optional<int>(409))
            co_return HandIn{HandIn::Closed, error};
        co_return HandIn{refusedForGood(error) ? HandIn::Refused : HandIn::Failed, error};
    }
    const ApiResult<Json> submitted =
        co_await client.send(QByteArrayLiteral("POST"), taskPath + u"/submit"_s, std::nullopt, options);
    // 409: an earlier attempt whose answer was lost landed.
    if (submitted.isSuccess() || submitted.error()->statusCode == std::optional<int>(409))
        co_return HandIn{HandIn::Taken, std::nullopt};
    const ApiException& error = *submitted.error();
    co_return HandIn{refusedForGood(error) ? HandIn::Refused : HandIn::Failed, error};
}

void StocktakeSession::end() {
    m_taskId.reset();
    m_taskName.reset();
    m_warehouseId.reset();
    m_warehouseName.reset();
    m_scannedCount = 0;
    m_totalCount = 0;
    m_scannedQty = 0;
    notify();
}

QCoro::Task<void> StocktakeSession::flushPending() {
    if (m_flushGuard || m_flushing)
        co_return;
    QPointer<StocktakeSession> self(this);
    m_flushGuard = true;
    try {
        co_await flushPendingInner();
    } catch (...) {
        // An upload reports nothing; what it left stays pending for the next run.
        qCWarning(lcSync).noquote() << "upload of stored counts broke off with an exception";
        if (self)
            m_flushing = false;
    }
    if (self)
        m_flushGuard = false;
}

QCoro::Task<void> StocktakeSession::flushPendingInner() {
    QPointer<StocktakeSession> self(this);
    const std::shared_ptr<platform::SqliteDatabase> db = co_await database();
    if (!self)
        co_return;
    if (!db) {
        qCWarning(lcDb).noquote() << "stocktake store unavailable: no stored count uploaded";
        co_return;
    }
    const auto pending = co_await db->query(
        u"SELECT id, task_id, payload, store_id FROM pending WHERE given_up = 0 ORDER BY created_at, id"_s);
    if (self && !pending)
        qCWarning(lcDb).noquote() << "stored counts could not be read:" << pending.error().code
                                  << pending.error().message;
    // A submit that began meanwhile is sending its own row: sending it here
    // too would submit the same count twice.
    if (!self || m_flushing || !pending || pending.value().isEmpty())
        co_return;

    m_flushing = true;
    notify();
    const SqlRows& rows = pending.value();
    const QString deleteRow = u"DELETE FROM pending WHERE id = ?"_s;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariantList rowId{rows.value(i, 0)};
        const qint64 taskId = rows.value(i, 1).toLongLong();
        if (taskId <= 0) {
            co_await db->execute(deleteRow, rowId);
            if (!self)
                co_return;
            continue;
        }
        const std::optional<Json> payload = stocktake_rows::storedPayload(rows.value(i, 2).toString());
        // A payload this build cannot read is kept (it is the only copy of
        // that count) but must not hold back the rows behind it.
        if (!payload) {
            qCWarning(lcSync).noquote() << "stored count" << rows.value(i, 0).toLongLong() << "of task"
                                        << taskId << "is unreadable: kept, not uploaded";
            continue;
        }
        Json items = stocktake_rows::uploadItemsOf(*payload);
        if (items.empty()) {
            co_await db->execute(deleteRow, rowId);
            if (!self)
                co_return;
            continue;
        }
        // Counts stored before stores were noted go to the store signed in.
        const QVariant store = rows.value(i, 3);
        const std::optional<qint64> storeId =
            store.isNull() ? std::nullopt : std::optional<qint64>(store.toLongLong());
        const HandIn handIn =
            co_await handInCounts(taskId, std::move(items), ErpApiClient::kDefaultTimeout, storeId);
        if (!self)
            co_return;
        switch (handIn.outcome) {
        case HandIn::Taken:
            co_await db->execute(deleteRow, rowId);
            break;
        case HandIn::Closed:
            qCWarning(lcSync).noquote()
                << "stored count of task" << taskId << "dropped: the task was handed in already";
            co_await db->execute(deleteRow, rowId);
            break;
        case HandIn::Refused: {
            qCWarning(lcSync).noquote() << "stored count of task" << taskId
                                        << "refused for good:" << apiErrorKindName(handIn.error->kind)
                                        << handIn.error->statusCode.value_or(0);
            const QVariantList reason{handIn.error->userMessage(), rows.value(i, 0)};
            co_await db->execute(kGiveUpSql, reason);
            if (self)
                setMessage(refusedMessage(taskId, *handIn.error));
            break;
        }
        case HandIn::Failed:
            qCWarning(lcSync).noquote()
                << "upload of the stored count of task" << taskId
                << "failed, tried again later:" << apiErrorKindName(handIn.error->kind)
                << handIn.error->statusCode.value_or(0);
            break;
        }
        if (!self)
            co_return;
    }
    m_flushing = false;
    co_await refreshCounters();
    if (self)
        notify();
}

QCoro::Task<void> StocktakeSession::dispose() {
    return m_db.close();
}

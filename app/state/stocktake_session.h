#pragma once

#include "api/api_exception.h"
#include "platform/lazy_database.h"
#include "util/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>

class ErpApiClient;

namespace engine {
class Messenger;
}
namespace platform {
class SqliteClient;
class SqliteDatabase;
class SqlRows;
} // namespace platform

// The local store of the count task in progress: its product list in
// "countwell.db", the counts made on this terminal, and the counts waiting for
// upload. Counting works without network; submit() keeps the whole count in
// "pending" before it uploads, and flushPending() sends what is left later.
// Also the holder of the current warehouse of the warehouse screens.
//
// Emits changed() after every change. No operation throws: failures leave a
// user-facing text in lastMessage().
class StocktakeSession : public QObject {
    Q_OBJECT
public:
    StocktakeSession(ErpApiClient& client, engine::Messenger& messenger, QObject* parent = nullptr);
    ~StocktakeSession() override;

    const std::optional<qint64>& taskId() const { return m_taskId; }
    const std::optional<QString>& taskName() const { return m_taskName; }
    const std::optional<qint64>& warehouseId() const { return m_warehouseId; }
    const std::optional<QString>& warehouseName() const { return m_warehouseName; }
    bool flushing() const { return m_flushing; }
    // Counts stored for upload, those the service refused for good included.
    int pendingCount() const { return m_pendingCount; }
    // Stored counts the service refused for good (kept, no longer sent). A
    // newer submission of the same task replaces its row.
    int failedCount() const { return m_failedCount; }
    const std::optional<QString>& lastMessage() const { return m_lastMessage; }
    int scannedCount() const { return m_scannedCount; }
    int totalCount() const { return m_totalCount; }
    double scannedQty() const { return m_scannedQty; }
    // Share of listed products counted, 0..1 (0 when nothing is listed).
    double progress() const;

    // Opens the database and reads the counters, so that counts left from an
    // earlier run show before anything else touches the store.
    QCoro::Task<void> loadCounters();

    // Downloads the task's count lines, keeping the counts already made here
    // for the same lines. Without network the local list stays. Always true.
    QCoro::Task<bool> start(qint64 taskId, QString taskName, std::optional<qint64> warehouseId,
                            std::optional<QString> warehouseName);
    // The "products" row (column name to value) whose barcode or product code
    // is `code`, also ignoring case, surrounding spaces and leading zeros.
    QCoro::Task<std::optional<Json>> findByCode(QString code);
    // Adds `qty` to the product's count, or sets it when !accumulate. True
    // once the change is committed to disk; false (and lastMessage) when it
    // could not be stored or the product is not in the list.
    QCoro::Task<bool> recordScan(qint64 id, double qty, bool accumulate = true);
    // Adds a product of the service's catalogue that is not in the task's list.
    QCoro::Task<bool> addUnknownProduct(QString code);
    // Stores the count in "pending" (replacing an older one of the same task,
    // and noting the store it is made in), then uploads and submits it. True
    // when the service took it, or had the task handed in already (then
    // lastMessage says so); the counts stay local until then.
    QCoro::Task<bool> submit();
    // Leaves the task; the tables are kept.
    void end();
    // Uploads the stored counts, each booked in the store it was made in; one
    // run at a time, and never during submit(). A count the service refuses
    // for good is kept but not sent again (failedCount, lastMessage).
    QCoro::Task<void> flushPending();
    // Closes the database; the store opens nothing after this.
    QCoro::Task<void> dispose();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<std::shared_ptr<platform::SqliteDatabase>> database();
    // The database, or none with "本地数据保存失败" said.
    QCoro::Task<std::shared_ptr<platform::SqliteDatabase>> databaseOrSay();
    // Says why an operation could not be done; false, for `co_return refuse(...)`.
    bool refuse(const QString& message);
    // What the service made of one upload of a task's counts.
    struct HandIn {
        enum Outcome {
            Taken,   // counts saved and the task handed in (or it had been already)
            Closed,  // the task was handed in before: these counts can never go up
            Refused, // refused for good (403, 404, 422): sending again changes nothing
            Failed,  // anything else: worth sending again later
        };
        Outcome outcome = Failed;
        std::optional<ApiException> error; // for Refused and Failed
    };
    // Uploads one task's counts and hands the task in, in the store `storeId`
    // (the signed-in one when absent).
    QCoro::Task<HandIn> handInCounts(qint64 taskId, Json items, std::chrono::milliseconds timeout,
                                     std::optional<qint64> storeId);
    QCoro::Task<void> flushPendingInner();
    // Reads every counter again; false when the database did not answer.
    QCoro::Task<bool> refreshCounters();
    void applyCounters(const platform::SqlRows& rows);
    void setMessage(std::optional<QString> message);
    void notify() { Q_EMIT changed(); }

    ErpApiClient& m_client;
    platform::LazyDatabase m_db;

    std::optional<qint64> m_taskId;
    std::optional<QString> m_taskName;
    std::optional<qint64> m_warehouseId;
    std::optional<QString> m_warehouseName;
    bool m_flushing = false;
    bool m_flushGuard = false;
    int m_pendingCount = 0;
    int m_failedCount = 0;
    std::optional<QString> m_lastMessage;
    int m_scannedCount = 0;
    int m_totalCount = 0;
    double m_scannedQty = 0;
};

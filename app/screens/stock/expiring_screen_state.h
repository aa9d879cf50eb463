#pragma once

#include "api/stock_api.h"
#include "main/app_scope.h"
#include "toolkit/paged_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

// "批次 B1 · 剩 12 天 · 2024-06-30" or "批次 B1 · 已过期 · 2024-06-30"; a batch
// without a number leaves the "批次" part out.
QString expiringSubtitle(const ExpiringBatch& batch);
// "24 箱".
QString expiringQuantityText(const ExpiringBatch& batch);

// Expiry warning: the batches of the current warehouse (every warehouse of the
// store without one) that expire within 30, 60 or 90 days or have expired. A
// failed load shows as an empty list: the clerk can only look again.
class ExpiringScreenState : public QObject {
    Q_OBJECT
public:
    using Batches = PagedListModel<ExpiringBatch>;
    static constexpr int kDefaultDays = 30;

    explicit ExpiringScreenState(const AppScope& scope, QObject* parent = nullptr);

    int days() const { return m_days; }
    // "30 天内没有临期或过期商品".
    QString emptyText() const;
    Batches& batches() { return m_batches; }
    const Batches& batches() const { return m_batches; }

    // The period of a filter chip ("60"), 30 days when it is not a number,
    // loaded anew.
    QCoro::Task<void> chooseDays(const QString& value);
    // Loads the list again; only the newest answer counts.
    QCoro::Task<void> load();

Q_SIGNALS:
    void changed();

private:
    AppScope m_scope;
    StockApi m_api;
    int m_days = kDefaultDays;
    // What the list in flight was asked for.
    int m_listedDays = kDefaultDays;
    std::optional<qint64> m_listedWarehouse;
    Batches m_batches;
};

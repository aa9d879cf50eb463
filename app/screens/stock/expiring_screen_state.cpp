/*
 * Keeps the chosen period and the batch list, and words a batch for the delegate. chooseDays()
 * stores the period and calls load(), which fixes the period and warehouse to ask for and
 * refreshes the model; the model then calls back into the loader given in the constructor.
 */
#include "screens/stock/expiring_screen_state.h"

#include "state/current_warehouse.h"
#include "util/number_format.h"

using namespace Qt::StringLiterals;

QString expiringSubtitle(const ExpiringBatch& batch) {
    const QString when =
        batch.expired ? u"已过期"_s : u"剩 "_s + QString::number(batch.daysToExpiry) + u" 天"_s;
    // Keeps the part before the "T": "2024-06-30T00:00:00" becomes "2024-06-30", and a plain date
    // stays whole.
    const QString day = batch.expiryDate.section(u'T', 0, 0);
    const QString rest = when + u" · "_s + day;
    return batch.batchNo.isEmpty() ? rest : u"批次 "_s + batch.batchNo + u" · "_s + rest;
}

QString expiringQuantityText(const ExpiringBatch& batch) {
    return formatQuantity(batch.quantity) + u" "_s + batch.unit;
}

namespace {
QString batchRowText(const ExpiringBatch& batch) {
    return batch.name + u"  "_s + expiringSubtitle(batch) + u"  "_s + expiringQuantityText(batch).trimmed();
}

// A failure reads as nothing expiring: the list has no error state of its own.
QCoro::Task<ApiResult<ListPage<ExpiringBatch>>>
failureAsEmpty(QCoro::Task<ApiResult<ListPage<ExpiringBatch>>> listing) {
    ApiResult<ListPage<ExpiringBatch>> listed = co_await std::move(listing);
    if (listed.isFailure())
        co_return ApiResult<ListPage<ExpiringBatch>>::success({});
    co_return listed;
}
} // namespace

// The loader ignores the number it is passed and reads m_listedDays and m_listedWarehouse when
// called, so load() must set them before it refreshes.
ExpiringScreenState::ExpiringScreenState(const AppScope& scope, QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_api(m_scope.api)
    , m_batches([this](int) { return failureAsEmpty(m_api.expiring(m_listedDays, m_listedWarehouse)); },
                &batchRowText) {
    connect(&m_batches, &PagedListModelBase::stateChanged, this, &ExpiringScreenState::changed);
}

QString ExpiringScreenState::emptyText() const {
    return QString::number(m_days) + u" 天内没有临期或过期商品"_s;
}

QCoro::Task<void> ExpiringScreenState::chooseDays(const QString& value) {
    bool ok = false;
    const int days = value.toInt(&ok);
    m_days = ok ? days : kDefaultDays;
    // Sent before the load, so the filter and the empty text follow the choice without waiting for
    // the answer.
    Q_EMIT changed();
    co_await load();
}

QCoro::Task<void> ExpiringScreenState::load() {
    const std::optional<Warehouse> warehouse = m_scope.warehouse.current();
    // No current warehouse gives nullopt, not an id of 0.
    m_listedWarehouse = warehouse ? std::optional(warehouse->id) : std::nullopt;
    m_listedDays = m_days;
    co_await m_batches.refresh();
}

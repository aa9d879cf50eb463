/*
 * Supplies the paged model with the adjustments of one warehouse and with the text of each row.
 * load() notes the warehouse first and refreshes second, because the model's fetch callback reads
 * the noted id.
 */
#include "screens/damage/adjustment_list_state.h"

#include "controls/pda_status_chip.h"
#include "state/current_warehouse.h"
#include "util/number_format.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString adjustmentSummaryLine(const AdjustmentSummary& adjustment) {
    // The amount is fixed to two decimals: 30.5 reads ¥30.50.
    return adjustmentType(adjustment.adjustType).label + u" · 数量 "_s + formatQuantity(adjustment.totalQty) +
           u" · ¥"_s + QString::number(adjustment.totalAmount, 'f', 2);
}

namespace {
QString adjustmentRowText(const AdjustmentSummary& adjustment) {
    QStringList parts{adjustment.adjustNo, adjustmentSummaryLine(adjustment),
                      PdaStatusChip::entry(adjustment.status).label};
    // A null QString equals an empty one, so this drops blank parts and the join leaves no doubled
    // gaps.
    parts.removeAll(QString());
    return parts.join(u"  "_s);
}
} // namespace

AdjustmentListState::AdjustmentListState(const AppScope& scope, QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_api(m_scope.api)
    , m_adjustments([this](int) { return m_api.adjustments(m_listedWarehouse); }, &adjustmentRowText) {}

QCoro::Task<void> AdjustmentListState::load() {
    const std::optional<Warehouse> warehouse = m_scope.warehouse.current();
    // Without a current warehouse the id is empty, which asks for the whole store.
    m_listedWarehouse = warehouse ? std::optional(warehouse->id) : std::nullopt;
    co_await m_adjustments.refresh();
}

#pragma once

#include "api/adjust_api.h"
#include "api/adjustment.h"
#include "main/app_scope.h"
#include "toolkit/paged_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// "报损 / 出入库记录" ("+ 12 · 报损 …"): the subtitle of a row.
QString adjustmentSummaryLine(const AdjustmentSummary& adjustment);

// The recent adjustments of the current warehouse (of the whole store
// without one), newest answer first.
class AdjustmentListState : public QObject {
    Q_OBJECT
public:
    using Adjustments = PagedListModel<AdjustmentSummary>;

    explicit AdjustmentListState(const AppScope& scope, QObject* parent = nullptr);

    Adjustments& adjustments() { return m_adjustments; }
    const Adjustments& adjustments() const { return m_adjustments; }

    // Loads the list again, in the warehouse current now.
    QCoro::Task<void> load();

private:
    AppScope m_scope;
    AdjustApi m_api;
    std::optional<qint64> m_listedWarehouse;
    Adjustments m_adjustments;
};

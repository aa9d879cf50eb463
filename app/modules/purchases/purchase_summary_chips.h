#pragma once

#include "modules/purchases/purchase_row.h"

#include <QWidget>

#include <vector>

class ModuleSummaryChip;

// The order list's figures over the orders loaded so far: how many, how many
// drafts are not submitted yet (only when some are), and what is in transit
// (only when something is).
class PurchaseSummaryChips : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseSummaryChips(QWidget* parent = nullptr);

    void setRows(const std::vector<PurchaseRow>& rows);

    ModuleSummaryChip* countChip() const { return m_count; }
    ModuleSummaryChip* draftsChip() const { return m_drafts; }
    ModuleSummaryChip* inTransitChip() const { return m_inTransit; }

private:
    ModuleSummaryChip* m_count;
    ModuleSummaryChip* m_drafts;
    ModuleSummaryChip* m_inTransit;
};

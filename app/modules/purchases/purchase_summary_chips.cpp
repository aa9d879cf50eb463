/*
 * Shows the loaded orders' figures as chips. Each setRows call computes a fresh PurchaseSummary
 * from the full row list, so nothing adds up across calls, and the resulting texts decide which
 * chips are seen.
 */
#include "modules/purchases/purchase_summary_chips.h"

#include "modules/common/module_summary_chip.h"
#include "modules/purchases/purchase_summary.h"
#include "tokens/theme.h"
#include "toolkit/flow_layout.h"


using namespace Qt::StringLiterals;

PurchaseSummaryChips::PurchaseSummaryChips(QWidget* parent)
    : QWidget(parent)
    , m_count(new ModuleSummaryChip({}, ErpThemeContext::erp().textMuted))
    , m_drafts(new ModuleSummaryChip({}, ErpThemeContext::erp().warning))
    , m_inTransit(new ModuleSummaryChip({}, ErpThemeContext::erp().info)) {
    setObjectName(u"purchaseSummary"_s);
    m_count->setObjectName(u"countChip"_s);
    m_drafts->setObjectName(u"draftsChip"_s);
    m_inTransit->setObjectName(u"inTransitChip"_s);
    // The chips wrap on a narrow screen rather than squeeze their texts.
    auto* row = new FlowLayout(this, 8, 6);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_count);
    row->addWidget(m_drafts);
    row->addWidget(m_inTransit);
    // Runs once without rows so that, before the first load, the count reads 0 and the other two
    // chips are hidden.
    setRows({});
}

void PurchaseSummaryChips::setRows(const std::vector<PurchaseRow>& rows) {
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    const PurchaseSummary summary = PurchaseSummary::of(rows);
    m_count->setChip(summary.countText(), erp.textMuted);
    m_drafts->setChip(summary.draftsText(), erp.warning);
    // Visibility follows the text, so the rule for when a figure is worth showing stays in
    // PurchaseSummary.
    m_drafts->setVisible(!summary.draftsText().isEmpty());
    m_inTransit->setChip(summary.inTransitText(), erp.info);
    m_inTransit->setVisible(!summary.inTransitText().isEmpty());
}

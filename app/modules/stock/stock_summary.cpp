/*
 * Reduces a list of stock rows to three figures and shows each as a chip. setRows() recomputes the
 * figures from the list it is given and adds nothing to earlier ones, so a caller passes the whole
 * list, not just the new rows.
 */
#include "modules/stock/stock_summary.h"

#include "modules/common/module_colors.h"
#include "modules/common/module_summary_chip.h"
#include "tokens/theme.h"
#include "toolkit/flow_layout.h"
#include "util/number_format.h"


using namespace Qt::StringLiterals;

StockSummary::Figures StockSummary::figuresOf(const std::vector<StockRow>& rows) {
    Figures figures;
    figures.rows = int(rows.size());
    for (const StockRow& row : rows) {
        figures.quantity += row.quantity;
        // Empty rows count as well as low ones: quantities 0, 3 and 9, each with an alert quantity
        // of 5, add two.
        if (row.needsRestocking())
            ++figures.needRestocking;
    }
    return figures;
}

StockSummary::StockSummary(QWidget* parent)
    : QWidget(parent)
    , m_rows(new ModuleSummaryChip({}, ModuleColors::brand()))
    , m_quantity(new ModuleSummaryChip({}, ErpThemeContext::erp().info))
    , m_restock(new ModuleSummaryChip({}, ModuleColors::amber())) {
    setObjectName(u"stockSummary"_s);
    // The chips wrap on a narrow screen rather than squeeze their texts.
    auto* row = new FlowLayout(this, 8, 6);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_rows);
    row->addWidget(m_quantity);
    row->addWidget(m_restock);
    // Gives the chips, created without text, their zero figures and hides the restocking chip.
    setRows({});
}

void StockSummary::setRows(const std::vector<StockRow>& rows) {
    const Figures figures = figuresOf(rows);
    m_rows->setChip(u"当前页 %1 条"_s.arg(figures.rows), ModuleColors::brand());
    m_quantity->setChip(u"合计 %1 件"_s.arg(formatNumber(figures.quantity, 0)), ErpThemeContext::erp().info);
    m_restock->setChip(u"%1 项需补货"_s.arg(figures.needRestocking), ModuleColors::amber());
    m_restock->setVisible(figures.needRestocking > 0);
}

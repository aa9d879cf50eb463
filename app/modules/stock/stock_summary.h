#pragma once

#include "modules/stock/stock_row.h"

#include <QWidget>

#include <vector>

class ModuleSummaryChip;

// The figures of the stock rows loaded so far, over every loaded page: how
// many rows, the quantity they add up to, and how many need restocking (only
// when some do).
class StockSummary : public QWidget {
    Q_OBJECT
public:
    struct Figures {
        int rows = 0;
        double quantity = 0;
        int needRestocking = 0;
    };

    static Figures figuresOf(const std::vector<StockRow>& rows);

    explicit StockSummary(QWidget* parent = nullptr);

    void setRows(const std::vector<StockRow>& rows);

    ModuleSummaryChip* rowsChip() const { return m_rows; }
    ModuleSummaryChip* quantityChip() const { return m_quantity; }
    ModuleSummaryChip* restockChip() const { return m_restock; }

private:
    ModuleSummaryChip* m_rows;
    ModuleSummaryChip* m_quantity;
    ModuleSummaryChip* m_restock;
};

#pragma once

#include "modules/common/module_list_controller.h"
#include "modules/common/module_row_delegate.h"
#include "modules/stock/stock_row.h"

#include <QColor>
#include <QString>

// Draws a stock row: a status tile (out of stock, running short, or in
// stock), the product's name over its code and warehouse, and the quantity
// right-aligned in its colour.
class StockRowDelegate : public ModuleRowDelegate {
    Q_OBJECT
public:
    struct Look {
        QColor tile;
        QString icon;
        QColor iconColor;
        // The quantity's colour; invalid: the text colour.
        QColor quantityColor;
    };
    // How a row of this state is marked.
    static Look lookOf(const StockRow& row);

    explicit StockRowDelegate(const ModuleListController<StockRow>& controller, QObject* parent = nullptr);

protected:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                  int row) const override;
    int contentHeight() const override;

private:
    const ModuleListController<StockRow>& m_controller;
};

#pragma once

#include "modules/common/module_list_controller.h"
#include "modules/common/module_row_delegate.h"
#include "modules/products/product_row.h"

// Draws a product row: a stock tile (in stock or not), the name (with
// "已停用" when switched off) over its codes, spec and category, the retail
// price, the stock with its unit, and a chevron, since a tap opens the product.
class ProductRowDelegate : public ModuleRowDelegate {
    Q_OBJECT
public:
    explicit ProductRowDelegate(const ModuleListController<ProductRow>& controller,
                                QObject* parent = nullptr);

protected:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                  int row) const override;
    int contentHeight() const override;

private:
    const ModuleListController<ProductRow>& m_controller;
};

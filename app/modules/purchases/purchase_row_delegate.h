#pragma once

#include "modules/common/module_list_controller.h"
#include "modules/common/module_row_delegate.h"
#include "modules/purchases/purchase_row.h"

#include <QColor>
#include <QString>

// Draws an order: a badge (delivered or on its way) in the row's colour, the
// supplier over the order's number, item count and day, the status pill, and
// the total at the right edge with what is still owed under it.
class PurchaseRowDelegate : public ModuleRowDelegate {
    Q_OBJECT
public:
    struct Look {
        QColor color; // of the badge, its icon and the status pill
        QString icon;
    };
    static Look lookOf(const PurchaseRow& row);

    explicit PurchaseRowDelegate(const ModuleListController<PurchaseRow>& controller,
                                 QObject* parent = nullptr);

protected:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                  int row) const override;
    int contentHeight() const override;

private:
    const ModuleListController<PurchaseRow>& m_controller;
};

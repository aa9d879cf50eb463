#pragma once

#include "screens/common/card_delegate.h"
#include "screens/damage/adjustment_list_state.h"

#include <QHash>
#include <QPixmap>

// Draws an adjustment as a card: a plus (in) or minus (out) icon, its number,
// its type, quantity and amount, and its status at the right. Rows do not
// react to taps.
class AdjustmentDelegate : public CardDelegate {
    Q_OBJECT
public:
    explicit AdjustmentDelegate(const AdjustmentListState::Adjustments& adjustments,
                                QObject* parent = nullptr);

protected:
    void paintContent(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                      int row) const override;
    int contentHeight() const override;
    int rowCount() const override { return m_adjustments.rowCount(); }

private:
    // The status chip drawn once per status.
    const QPixmap& chipImage(const QString& status) const;

    const AdjustmentListState::Adjustments& m_adjustments;
    mutable QHash<QString, QPixmap> m_chips;
};

#pragma once

#include "screens/common/card_delegate.h"
#include "screens/damage/adjustment_list_state.h"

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
    const AdjustmentListState::Adjustments& m_adjustments;
};

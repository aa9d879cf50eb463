#pragma once

#include "screens/common/card_delegate.h"
#include "screens/stock/expiring_screen_state.h"

// Draws an expiring batch as a card: the product, then the batch, the days
// left and the expiry date (orange; red once expired), and the quantity on the
// right. An expired batch's card is light red.
class ExpiringBatchDelegate : public CardDelegate {
    Q_OBJECT
public:
    explicit ExpiringBatchDelegate(const ExpiringScreenState& state, QObject* parent = nullptr);

protected:
    void paintContent(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                      int row) const override;
    int contentHeight() const override;
    int rowCount() const override { return m_state.batches().rowCount(); }

private:
    const ExpiringScreenState& m_state;
};

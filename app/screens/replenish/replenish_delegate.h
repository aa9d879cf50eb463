#pragma once

#include "screens/common/card_delegate.h"
#include "screens/replenish/replenish_list_state.h"

// Draws a replenishment request as a card: its number, how many products it
// asks for, and its review status at the right. Rows do not react to taps.
class ReplenishDelegate : public CardDelegate {
    Q_OBJECT
public:
    explicit ReplenishDelegate(const ReplenishListState::Requests& requests, QObject* parent = nullptr);

protected:
    void paintContent(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                      int row) const override;
    int contentHeight() const override;
    int rowCount() const override { return m_requests.rowCount(); }

private:
    const ReplenishListState::Requests& m_requests;
};

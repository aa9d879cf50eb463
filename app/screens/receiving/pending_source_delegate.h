#pragma once

#include "screens/common/card_delegate.h"
#include "screens/receiving/receiving_screen_state.h"

// Draws an arrival as a card: its kind's icon, its number, its kind and
// amount, and a chevron. The whole card makes the receipt.
class PendingSourceDelegate : public CardDelegate {
    Q_OBJECT
public:
    explicit PendingSourceDelegate(const ReceivingScreenState::Sources& sources, QObject* parent = nullptr);

protected:
    void paintContent(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                      int row) const override;
    int contentHeight() const override;
    int rowCount() const override { return m_sources.rowCount(); }

private:
    const ReceivingScreenState::Sources& m_sources;
};

#pragma once

#include "screens/common/card_delegate.h"
#include "screens/receiving/receiving_screen_state.h"

// Draws a receipt as a card: its number and status chip, its line count,
// amount and date, and the document it came from. The whole card opens it.
class ReceiptSummaryDelegate : public CardDelegate {
    Q_OBJECT
public:
    explicit ReceiptSummaryDelegate(const ReceivingScreenState::Receipts& receipts,
                                    QObject* parent = nullptr);

protected:
    void paintContent(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                      int row) const override;
    int contentHeight() const override;
    int rowCount() const override { return m_receipts.rowCount(); }

private:
    int firstLineHeight() const;

    const ReceivingScreenState::Receipts& m_receipts;
};

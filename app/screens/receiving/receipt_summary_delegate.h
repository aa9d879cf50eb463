#pragma once

#include "screens/receiving/receiving_card_delegate.h"
#include "screens/receiving/receiving_screen_state.h"

#include <memory>

class PdaStatusChip;

// Draws a receipt as a card: its number and status chip, its line count,
// amount and date, and the document it came from. The whole card opens it.
class ReceiptSummaryDelegate : public ReceivingCardDelegate {
    Q_OBJECT
public:
    explicit ReceiptSummaryDelegate(const ReceivingScreenState::Receipts& receipts,
                                    QObject* parent = nullptr);
    ~ReceiptSummaryDelegate() override;

protected:
    void paintContent(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                      int row) const override;
    int contentHeight() const override;
    int rowCount() const override { return m_receipts.rowCount(); }

private:
    const ReceivingScreenState::Receipts& m_receipts;
    // The terminal's status chip, drawn into each card: one look for the
    // status wherever it shows.
    std::unique_ptr<PdaStatusChip> m_chip;
};

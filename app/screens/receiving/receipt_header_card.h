#pragma once

#include "toolkit/card.h"

struct Receipt;
class PdaStatusChip;
class QLabel;
class QVBoxLayout;

// The head of a receipt: its status and amount, then where it comes from,
// the supplier, how many lines, when it was booked and its remark.
class ReceiptHeaderCard : public Card {
    Q_OBJECT
public:
    explicit ReceiptHeaderCard(QWidget* parent = nullptr);

    void setReceipt(const Receipt& receipt);

private:
    PdaStatusChip* m_status;
    QLabel* m_amount;
    QVBoxLayout* m_rows;
};

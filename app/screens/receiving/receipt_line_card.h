#pragma once

#include "screens/receiving/receipt_detail_screen_state.h"
#include "toolkit/card.h"

class ElidedLabel;
class PdaDiffText;
class QLabel;
class ReceiptFieldBox;
class QTimer;

// One line of a receipt: the product, expected and received quantities with
// their difference, the batch and the two dates. The boxes the clerk may
// change say so with an edit icon and emit the matching signal when tapped.
class ReceiptLineCard : public Card {
    Q_OBJECT
public:
    explicit ReceiptLineCard(qint64 lineId, QWidget* parent = nullptr);

    qint64 lineId() const { return m_lineId; }
    void setLine(const ReceiptLine& line, const ReceiptDetailScreenState::Figures& figures, bool editable);
    // Marks the card for a moment, after a scan found it.
    void flash();
    bool isFlashing() const;

    ReceiptFieldBox* expectedBox() const { return m_expected; }
    ReceiptFieldBox* receivedBox() const { return m_received; }
    ReceiptFieldBox* batchBox() const { return m_batch; }
    ReceiptFieldBox* productionBox() const { return m_production; }
    ReceiptFieldBox* expiryBox() const { return m_expiry; }
    QLabel* expiredTag() const { return m_expiredTag; }

Q_SIGNALS:
    void receivedTapped(qint64 lineId);
    void batchTapped(qint64 lineId);
    void dateTapped(qint64 lineId, ReceiptDetailScreenState::DateField field);

private:
    qint64 m_lineId;
    ElidedLabel* m_name;
    QLabel* m_spec;
    QLabel* m_expiredTag;
    ReceiptFieldBox* m_expected;
    ReceiptFieldBox* m_received;
    PdaDiffText* m_diff;
    ReceiptFieldBox* m_batch;
    ReceiptFieldBox* m_production;
    ReceiptFieldBox* m_expiry;
    QTimer* m_flashTimer;
};

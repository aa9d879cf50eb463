#pragma once

#include "api/pick_order.h"
#include "toolkit/card.h"

class ElidedLabel;
class IconLabel;
class PdaSecondaryButton;
class QLabel;

// One line of a pick order: the product, its batch and expiry, the quantity
// to pick and the quantity picked (green once enough), and "改数量" while the
// order can be changed.
class PickLineCard : public Card {
    Q_OBJECT
public:
    explicit PickLineCard(qint64 lineId, QWidget* parent = nullptr);

    qint64 lineId() const { return m_lineId; }
    void setLine(const PickLine& line, double picked, bool editable);

    QLabel* requiredLabel() const { return m_required; }
    QLabel* pickedLabel() const { return m_picked; }
    IconLabel* doneIcon() const { return m_done; }
    PdaSecondaryButton* editButton() const { return m_edit; }

Q_SIGNALS:
    void editTapped(qint64 lineId);

private:
    qint64 m_lineId;
    ElidedLabel* m_name;
    IconLabel* m_done;
    QLabel* m_spec;
    QLabel* m_batch;
    QLabel* m_required;
    QLabel* m_picked;
    PdaSecondaryButton* m_edit;
};

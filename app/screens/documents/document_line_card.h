#pragma once

#include "api/document_detail.h"
#include "toolkit/card.h"

class ElidedLabel;
class QLabel;

// One line of an opened document: the product, its quantity and unit at the
// right, and its batch and expiry below when it has them.
class DocumentLineCard : public Card {
    Q_OBJECT
public:
    explicit DocumentLineCard(const DocumentDetailLine& line, QWidget* parent = nullptr);

    ElidedLabel* nameLabel() const { return m_name; }
    QLabel* quantityLabel() const { return m_quantity; }
    // Hidden when the line has neither batch nor expiry.
    QLabel* secondaryLabel() const { return m_secondary; }

private:
    ElidedLabel* m_name;
    QLabel* m_quantity;
    QLabel* m_secondary;
};

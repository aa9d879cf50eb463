#pragma once

#include "api/document_detail.h"
#include "toolkit/card.h"

class PdaStatusChip;
class QVBoxLayout;

// The first card of an opened document: its status chip and its header lines.
class DocumentHeaderCard : public Card {
    Q_OBJECT
public:
    explicit DocumentHeaderCard(QWidget* parent = nullptr);

    void setDocument(const DocumentDetail& detail);
    PdaStatusChip* statusChip() const { return m_status; }

private:
    PdaStatusChip* m_status;
    QVBoxLayout* m_rows;
};

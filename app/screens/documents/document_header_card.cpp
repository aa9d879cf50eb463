/*
 * Shows a document's status chip above its header rows; setDocument() updates the chip in place
 * but rebuilds the rows, since their number varies.
 */
#include "screens/documents/document_header_card.h"

#include "controls/pda_info_row.h"
#include "controls/pda_status_chip.h"
#include "screens/documents/document_detail_state.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DocumentHeaderCard::DocumentHeaderCard(QWidget* parent)
    : Card(parent)
    , m_status(new PdaStatusChip(QString()))
    , m_rows(new QVBoxLayout) {
    setObjectName(u"documentHeaderCard"_s);
    auto* top = new QHBoxLayout;
    top->addWidget(m_status, 0, Qt::AlignVCenter);
    top->addStretch(1);
    contentLayout()->addLayout(top);
    m_rows->setSpacing(6);
    contentLayout()->addLayout(m_rows);
}

void DocumentHeaderCard::setDocument(const DocumentDetail& detail) {
    m_status->setStatus(detail.status);
    // takeAt() only detaches an item, so the widget and the item are deleted separately. Without
    // this loop a refresh would add a second set of rows below the first.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& [label, value] : DocumentDetailState::headerRows(detail))
        m_rows->addWidget(new PdaInfoRow(label, value));
}

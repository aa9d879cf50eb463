/*
 * Lays out one document line: name and quantity on top, batch and expiry below. The texts are set
 * once in the constructor, so changed data needs a new card.
 */
#include "screens/documents/document_line_card.h"

#include "screens/documents/document_detail_state.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/elided_label.h"
#include "toolkit/text_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DocumentLineCard::DocumentLineCard(const DocumentDetailLine& line, QWidget* parent)
    : Card(parent)
    , m_name(new ElidedLabel(line.title()))
    , m_quantity(new TextLabel(DocumentDetailState::quantityText(line)))
    , m_secondary(new TextLabel(DocumentDetailState::secondaryText(line))) {
    setObjectName(u"documentLineCard"_s);
    setAccessibleName(line.title());
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    m_name->setFont(ErpText::font(15, 600));
    // The name takes all spare width and the quantity none, so a long name is cut short before the
    // quantity is.
    top->addWidget(m_name, 1, Qt::AlignVCenter);
    m_quantity->setFont(ErpText::font(15, 700));
    top->addWidget(m_quantity, 0, Qt::AlignVCenter);
    contentLayout()->addLayout(top);
    m_secondary->setFont(ErpText::font(13));
    m_secondary->setWordWrap(true);
    setTextColor(m_secondary, ErpThemeContext::erp().textMuted);
    // An empty label would still take up a text line and spacing, so it is hidden.
    m_secondary->setVisible(!m_secondary->text().isEmpty());
    contentLayout()->addWidget(m_secondary);
}

/*
 * Lays out a label and its value side by side, and keeps the value's accessible description in
 * step with its text.
 */
#include "controls/pda_info_row.h"

#include "tokens/typography.h"
#include "toolkit/text_label.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

PdaInfoRow::PdaInfoRow(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent)
    , m_label(new TextLabel(label, this))
    , m_value(new TextLabel(value, this)) {
    setObjectName(u"infoRow"_s);
    setAccessibleName(label);
    m_label->setObjectName(u"infoLabel"_s);
    m_label->setFixedWidth(76);
    m_label->setWordWrap(true);
    m_label->setFont(ErpText::font(14));
    setTextColor(m_label, QColor::fromRgba(0xFF757575));
    m_value->setObjectName(u"infoValue"_s);
    m_value->setWordWrap(true);
    // Values are data: one containing "<b>" is printed as it stands instead of being read as rich
    // text.
    m_value->setTextFormat(Qt::PlainText);
    m_value->setFont(ErpText::font(14, 500));
    m_value->setAccessibleName(label);
    m_value->setAccessibleDescription(value);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(8);
    // Both cells stick to the top, so the label stays beside the first line when the value wraps.
    row->addWidget(m_label, 0, Qt::AlignTop);
    row->addWidget(m_value, 1, Qt::AlignTop);
}

void PdaInfoRow::setValue(const QString& value) {
    m_value->setText(value);
    // The description does not follow the text by itself; without this line a screen reader would
    // announce the old value.
    m_value->setAccessibleDescription(value);
}

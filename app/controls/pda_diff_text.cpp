/*
 * Shows a difference as signed, coloured text, resetting words, colour, font and accessible name
 * together on each change.
 */
#include "controls/pda_diff_text.h"

#include "tokens/typography.h"
#include "util/number_format.h"

#include <cmath>

using namespace Qt::StringLiterals;

PdaDiffText::PdaDiffText(double difference, const QString& unit, QWidget* parent)
    : TextLabel(parent) {
    setObjectName(u"diffText"_s);
    setDifference(difference, unit);
}

QString PdaDiffText::formatQuantity(double value) {
    // The leading :: reaches the free function; without it this member would call itself without
    // end.
    return ::formatQuantity(value);
}

void PdaDiffText::setDifference(double difference, const QString& unit) {
    // A remainder such as 0.0004 from floating-point subtraction counts as equal, and the unit is
    // then left out.
    if (std::abs(difference) < 0.001) {
        m_color = QColor::fromRgba(0xFF9E9E9E);
        setText(u"一致"_s);
        setFont(ErpText::font(14));
    } else {
        m_color = difference > 0 ? QColor::fromRgba(0xFF388E3C) : QColor::fromRgba(0xFFD32F2F);
        setText(formatSignedQuantity(difference) + u' ' + unit);
        setFont(ErpText::money(15, 700).font);
    }
    setTextColor(this, m_color);
    setAccessibleName(text());
}

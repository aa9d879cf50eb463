/*
 * Lays out a padded vertical frame that the style sheet recognises by its "card" property.
 */
#include "toolkit/card.h"

#include "tokens/theme.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Card::Card(QWidget* parent)
    : QFrame(parent)
    , m_layout(new QVBoxLayout(this)) {
    setProperty("card", true);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(12);
}

void Card::setTint(const QColor& color, qreal fillOpacity, qreal outlineOpacity) {
    // The selector needs the property set in the constructor, and the rule replaces any earlier
    // tint.
    setStyleSheet(
        u"QFrame[card=\"true\"] { background: %1; border: 1px solid %2; border-radius: %3px; }"_s
            .arg(cssColor(withAlpha(color, fillOpacity)), cssColor(withAlpha(color, outlineOpacity)))
            .arg(ErpRadius::card));
}

/*
 * Paints a rounded tint while the button is pressed and an outline while it has focus; at rest the
 * paint returns at once and only the child widgets show.
 */
#include "screens/home/home_card_header.h"

#include "tokens/theme.h"

#include <QPainter>
#include <QPainterPath>

HomeCardHeader::HomeCardHeader(QWidget* parent)
    : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // A tap leaves no focus ring behind; the keyboard still reaches it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void HomeCardHeader::paintEvent(QPaintEvent*) {
    if (!isDown() && !hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = ErpThemeContext::theme().primary;
    QPainterPath path;
    // The 2 px pen is centred on this path, so the inset of 1 keeps the ring inside: at width 100
    // the path runs from 1 to 99 and the stroke from 0 to 100.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    if (isDown())
        painter.fillPath(path, withAlpha(primary, 0.08));
    if (hasFocus()) {
        painter.setPen(QPen(primary, 2));
        painter.drawPath(path);
    }
}

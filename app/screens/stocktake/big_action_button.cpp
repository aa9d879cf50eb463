/*
 * Paints a large tinted button by hand while the base button keeps the label, icon name and busy
 * state. One colour gives the whole look: a faint fill, a stronger outline, and the full colour
 * for icon and text. iconRect() centres icon, gap and label as one block, and paintEvent() places
 * the label from that same rectangle, so the two cannot drift apart.
 */
#include "screens/stocktake/big_action_button.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/icon.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kIconSize = 30;
constexpr int kIconGap = 6;
constexpr qreal kDisabledOpacity = 0.55;

QFont labelFont() {
    return ErpText::font(15, 600);
}
} // namespace

BigActionButton::BigActionButton(const QString& iconName, const QString& label, const QColor& color,
                                 QWidget* parent)
    : ErpButton(label, Variant::outlined, parent)
    , m_color(color) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setContent(iconName, label);
}

void BigActionButton::setContent(const QString& iconName, const QString& label) {
    setIconName(iconName, kIconSize);
    setLabel(label);
    update();
}

QRect BigActionButton::iconRect() const {
    const int textHeight = QFontMetrics(labelFont()).height();
    // With a label 20 high in a button 88 high, the block starts at (88 - 30 - 6 - 20) / 2 = 16.
    const int top = (height() - kIconSize - kIconGap - textHeight) / 2;
    return {(width() - kIconSize) / 2, top, kIconSize, kIconSize};
}

void BigActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Busy keeps its colour, as the kit's filled buttons do: the ring says why it cannot be pressed.
    if (!isEnabled() && !isBusy())
        painter.setOpacity(kDisabledOpacity);
    QPainterPath path;
    // The half-pixel inset puts the centre of a one-pixel outline on pixel centres, which keeps
    // its straight edges sharp.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ErpRadius::largeButton,
                        ErpRadius::largeButton);
    QColor fill = m_color;
    fill.setAlphaF(isDown() ? 0.18 : 0.10);
    painter.fillPath(path, fill);
    QColor outline = m_color;
    outline.setAlphaF(hasFocus() ? 1.0 : 0.30);
    painter.setPen(QPen(outline, hasFocus() ? 2 : 1));
    painter.drawPath(path);

    const QRect icon = iconRect();
    if (!isBusy())
        painter.drawPixmap(icon.topLeft(), erpIcon(iconName(), m_color).pixmap(kIconSize, kIconSize));
    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(m_color);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: an icon from 16 to 45
    // puts the label at 52.
    painter.drawText(QRect(0, icon.bottom() + 1 + kIconGap, width(), QFontMetrics(font).height()),
                     Qt::AlignCenter, label());
}

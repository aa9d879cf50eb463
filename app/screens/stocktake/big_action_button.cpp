#include "screens/stocktake/big_action_button.h"

#include "tokens/typography.h"
#include "toolkit/icon.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kIconSize = 30;
constexpr qreal kDisabledOpacity = 0.55;
} // namespace

BigActionButton::BigActionButton(const QString& iconName, const QString& label, const QColor& color,
                                 QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setContent(iconName, label);
}

void BigActionButton::setContent(const QString& iconName, const QString& label) {
    m_iconName = iconName;
    setText(label);
    setAccessibleName(label);
    update();
}

void BigActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(kDisabledOpacity);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    QColor fill = m_color;
    fill.setAlphaF(isDown() ? 0.18 : 0.10);
    painter.fillPath(path, fill);
    QColor outline = m_color;
    outline.setAlphaF(hasFocus() ? 1.0 : 0.30);
    painter.setPen(QPen(outline, hasFocus() ? 2 : 1));
    painter.drawPath(path);

    const QFont font = ErpText::font(15, 600);
    const int textHeight = QFontMetrics(font).height();
    const int top = (height() - kIconSize - 6 - textHeight) / 2;
    const QPixmap icon = erpIcon(m_iconName, m_color).pixmap(kIconSize, kIconSize);
    painter.drawPixmap((width() - kIconSize) / 2, top, icon);
    painter.setFont(font);
    painter.setPen(m_color);
    painter.drawText(QRect(0, top + kIconSize + 6, width(), textHeight), Qt::AlignCenter, text());
}

/*
 * Draws a launcher tile entirely in paintEvent(), in one of two layouts picked by the size given
 * at construction. sizeHint() adds up the same paddings, icon sizes and font heights that the
 * painting uses, so a changed gap or font has to be changed in both. Pressing, focus and clicks
 * come from QAbstractButton; the painting only reads their state.
 */
#include "screens/home/home_tile.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/icon.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {
constexpr int kRadius = 12;
constexpr int kPadding = 14;
constexpr int kLargeIcon = 34;
constexpr int kSmallIcon = 28;

QFont titleFont(HomeTile::Size size) {
    return size == HomeTile::Size::large ? ErpText::font(17, 700) : ErpText::font(13, 600);
}
} // namespace

HomeTile::HomeTile(Size size, const QString& iconName, const QString& title, const QString& subtitle,
                   const QColor& accent, QWidget* parent)
    : QAbstractButton(parent)
    , m_size(size)
    , m_iconName(iconName)
    , m_subtitle(subtitle)
    , m_accent(accent) {
    setText(title);
    setAccessibleName(title);
    if (!subtitle.isEmpty())
        setAccessibleDescription(subtitle);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // With a fixed vertical policy the layout gives the tile its sizeHint() height, while the
    // width stretches to fill the column.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Apart from the text, a large tile needs 14 + 34 + 10 + 4 + 14 = 76 px and a small one 14 + 28 +
// 8 + 14 = 64 px. The title adds one line height, and a large tile adds two subtitle lines even
// when its subtitle is short or empty, so tiles of one size keep one height.
QSize HomeTile::sizeHint() const {
    const int titleHeight = QFontMetrics(titleFont(m_size)).height();
    if (m_size == Size::large) {
        // Room for the subtitle on two lines: a handheld's half width does not hold it on one.
        const int subtitleHeight = 2 * QFontMetrics(ErpText::font(12)).height();
        return {160, kPadding + kLargeIcon + 10 + titleHeight + 4 + subtitleHeight + kPadding};
    }
    return {96, kPadding + kSmallIcon + 8 + titleHeight + kPadding};
}

QSize HomeTile::minimumSizeHint() const {
    return {m_size == Size::large ? 120 : 80, sizeHint().height()};
}

void HomeTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ErpTheme& theme = ErpThemeContext::theme();
    // The half-pixel inset puts the 1 px outline on pixel centres, which keeps its straight edges
    // sharp under antialiasing.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    QColor fill;
    QColor outline;
    if (m_size == Size::large) {
        // The accent over the page's surface: 8 % fill, 25 % outline.
        fill = theme.surface;
        outline = withAlpha(m_accent, 0.25);
    } else {
        fill = QColor::fromRgba(0xFFF5F5F5);
        outline = QColor::fromRgba(0xFFE0E0E0);
    }
    // darker(106) divides the brightness by 1.06. A large tile also doubles its accent tint below,
    // from 8 % to 16 %, while pressed.
    if (isDown())
        fill = fill.darker(106);
    QPainterPath path;
    path.addRoundedRect(card, kRadius, kRadius);
    painter.fillPath(path, fill);
    if (m_size == Size::large)
        painter.fillPath(path, withAlpha(m_accent, isDown() ? 0.16 : 0.08));
    painter.setPen(QPen(hasFocus() ? m_accent : outline, hasFocus() ? 2 : 1));
    painter.drawPath(path);

    const QFont title = titleFont(m_size);
    if (m_size == Size::large) {
        painter.setFont(iconFont(kLargeIcon));
        painter.setPen(m_accent);
        const QRect iconBox(kPadding, kPadding, kLargeIcon, kLargeIcon);
        painter.drawText(iconBox, Qt::AlignCenter, iconGlyph(m_iconName));

        const int textWidth = width() - 2 * kPadding;
        // QRect::bottom() is the last row inside the box, 14 + 34 - 1 = 47, so the title starts at
        // row 57.
        int y = iconBox.bottom() + 10;
        painter.setFont(title);
        painter.setPen(theme.onSurface);
        const QFontMetrics titleMetrics(title);
        painter.drawText(QRect(kPadding, y, textWidth, titleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(text(), Qt::ElideRight, textWidth));
        y += titleMetrics.height() + 4;
        const QFont small = ErpText::font(12);
        const QFontMetrics smallMetrics(small);
        painter.setFont(small);
        painter.setPen(ErpThemeContext::erp().textMuted);
        // Breaking at any character lets a subtitle without spaces wrap too; the box is the two
        // lines that sizeHint() reserves.
        painter.drawText(QRect(kPadding, y, textWidth, 2 * smallMetrics.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, m_subtitle);
        return;
    }

    // Icon and title are centred as one block. At the hinted height the block is 36 px plus the
    // title in a tile of 64 px plus the title, so top is 28 / 2 = 14, the same as kPadding; extra
    // height is shared above and below.
    const QFontMetrics titleMetrics(title);
    const int contentHeight = kSmallIcon + 8 + titleMetrics.height();
    const int top = (height() - contentHeight) / 2;
    painter.setFont(iconFont(kSmallIcon));
    painter.setPen(m_accent);
    painter.drawText(QRect(0, top, width(), kSmallIcon), Qt::AlignCenter, iconGlyph(m_iconName));
    painter.setFont(title);
    painter.setPen(theme.onSurface);
    // 6 px stay free on each side, so a 96 px tile elides its title at 84 px.
    const int textWidth = width() - 2 * 6;
    painter.drawText(QRect(6, top + kSmallIcon + 8, textWidth, titleMetrics.height()), Qt::AlignCenter,
                     titleMetrics.elidedText(text(), Qt::ElideRight, textWidth));
}

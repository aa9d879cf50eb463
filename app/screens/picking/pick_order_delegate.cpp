/*
 * Paints a pick order's card content in two lines and reports the height they need. The upper line
 * is filled from the right: status chip, then the urgent tag, then the order number in whatever
 * width is left. The lower line puts the age at the right edge first, then the item count and
 * customer from the left up to it. Fonts come from shared helpers, so measuring and painting use
 * the same metrics, and contentHeight() must stay in step with the positions in paintContent().
 */
#include "screens/picking/pick_order_delegate.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/icon.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kMetaIcon = 15;
constexpr int kIconGap = 4;
constexpr int kItemGap = 14;
constexpr int kSpacing = 8;
constexpr int kLineGap = 8;
constexpr int kBorder = 1;

QFont numberFont() {
    return ErpText::font(17, 700);
}

QFont metaFont() {
    return ErpText::font(13);
}

QFont tagFont() {
    return ErpText::font(11, 700);
}

// The taller of icon and text decides, so neither is clipped when the font's line is lower than 15
// pixels.
int metaLineHeight() {
    return std::max(kMetaIcon, QFontMetrics(metaFont()).lineSpacing());
}

// An icon and its text from `left`, the text cut to end before `right`; gives
// where the pair ends.
int drawIconText(QPainter& painter, const QRect& line, int left, int right, const QString& icon,
                 const QString& text) {
    const QRect glyph(left, line.top() + (line.height() - kMetaIcon) / 2, kMetaIcon, kMetaIcon);
    painter.setFont(iconFont(kMetaIcon));
    painter.drawText(glyph, Qt::AlignCenter, iconGlyph(icon));
    painter.setFont(metaFont());
    const QFontMetrics metrics(metaFont());
    // QRect::right() is the last pixel inside, hence the + 1: with left at 0 the glyph ends at
    // pixel 14 and the text starts at 15 + 4 = 19.
    const int textLeft = glyph.right() + 1 + kIconGap;
    // Never negative, even when the icon alone already passes the right limit; the text is then
    // elided into a width of 0.
    const int room = std::max(0, right - textLeft);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, room);
    painter.drawText(QRect(textLeft, line.top(), room, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shown);
    // Measures the elided text, not the room it was given, so the next pair follows directly after
    // a short text.
    return textLeft + metrics.horizontalAdvance(shown);
}
} // namespace

PickOrderDelegate::PickOrderDelegate(const PickingScreenState& state, QObject* parent)
    : CardDelegate(parent)
    , m_state(state) {}

int PickOrderDelegate::firstLineHeight() const {
    // The "pending" chip stands for the height of every chip, which gives all rows the same first
    // line whatever their status. The device-independent size keeps the measure right on
    // high-density screens.
    const QSizeF chip = statusChipImage(u"pending"_s).deviceIndependentSize();
    return std::max(QFontMetrics(numberFont()).lineSpacing(), qCeil(chip.height()));
}

int PickOrderDelegate::contentHeight() const {
    // The same sum paintContent() uses to place the bottom of the second line; a change to the gap
    // or a line height there must show up here too.
    return firstLineHeight() + kLineGap + metaLineHeight();
}

void PickOrderDelegate::paintContent(QPainter& painter, const QStyleOptionViewItem& option,
                                     const QRect& content, int row) const {
    const PickSummary& pick = m_state.picks().at(row);
    const PickAge age = m_state.ageOf(pick);
    const ErpTheme& theme = ErpThemeContext::theme();
    const ErpSemanticColors& erp = theme.erp;

    if (age.urgent) {
        // Over the plain card: an order waiting too long stands out in red,
        // keeping the keyboard's outline on the current row.
        const QRect card = CardDelegate::cardRect(option.rect);
        // A pen one pixel wide is centred on its path, so moving the path in by half a pixel makes
        // the outline fall on whole pixels inside the card.
        const QRectF outline = QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool focused = option.state.testFlag(QStyle::State_HasFocus);
        painter.setPen(QPen(focused ? theme.primary : erp.danger, kBorder));
        painter.setBrush(erp.dangerSoft);
        painter.drawRoundedRect(outline, ErpRadius::card, ErpRadius::card);
    }

    const QPixmap chip = pick.status.isEmpty() ? QPixmap() : statusChipImage(pick.status);
    const QSize chipSize = chip.deviceIndependentSize().toSize();
    const QRect firstLine(content.left(), content.top(), content.width(), firstLineHeight());
    const QPoint chipAt(content.right() + 1 - chipSize.width(),
                        firstLine.top() + (firstLine.height() - chipSize.height()) / 2);
    if (!chip.isNull())
        painter.drawPixmap(chipAt, chip);
    // The exclusive right limit for what comes next. With content from 0 to 299 and a chip 50
    // wide, the chip starts at 250 and the limit becomes 242; without a chip it stays 300.
    int right = chip.isNull() ? content.right() + 1 : chipAt.x() - kSpacing;

    if (age.urgent) {
        const QString tag = u"催单"_s;
        const QFontMetrics tagMetrics(tagFont());
        // Adds 5 pixels of padding on each side and 2 above and below, as the text is centred in
        // the tag.
        const QSize tagSize(tagMetrics.horizontalAdvance(tag) + 10, tagMetrics.height() + 4);
        const QRect tagRect(right - tagSize.width(),
                            firstLine.top() + (firstLine.height() - tagSize.height()) / 2, tagSize.width(),
                            tagSize.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(erp.danger);
        painter.drawRoundedRect(tagRect, ErpRadius::chip, ErpRadius::chip);
        painter.setFont(tagFont());
        painter.setPen(Qt::white);
        painter.drawText(tagRect, Qt::AlignCenter, tag);
        right = tagRect.left() - kSpacing;
    }

    // The number gives way first: it is elided to the width that chip and tag leave, and clamped
    // at 0 on a very narrow card.
    const int numberWidth = std::max(0, right - content.left());
    painter.setFont(numberFont());
    painter.setPen(theme.onSurface);
    painter.drawText(QRect(firstLine.left(), firstLine.top(), numberWidth, firstLine.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(numberFont()).elidedText(pick.pickNo, Qt::ElideRight, numberWidth));

    const QRect metaLine(content.left(), firstLine.bottom() + 1 + kLineGap, content.width(),
                         metaLineHeight());
    int metaRight = metaLine.right() + 1;
    if (!age.text.isEmpty()) {
        const QFont ageFont = age.urgent ? ErpText::font(13, 600) : metaFont();
        painter.setFont(ageFont);
        painter.setPen(age.urgent ? erp.danger.darker(130) : erp.textSubtle);
        painter.drawText(metaLine, Qt::AlignRight | Qt::AlignVCenter, age.text);
        // Measured with the font the age was drawn in, since the urgent one is heavier and may be
        // wider; item count and customer then end 8 pixels before it.
        metaRight -= QFontMetrics(ageFont).horizontalAdvance(age.text) + kSpacing;
    }
    // Set again because drawing the age left its own colour in the painter, and drawIconText()
    // changes only the font.
    painter.setPen(erp.textMuted);
    const int itemsEnd =
        drawIconText(painter, metaLine, metaLine.left(), metaRight, u"inventory_2"_s, pickItemsText(pick));
    if (!pick.customerName.isEmpty())
        drawIconText(painter, metaLine, itemsEnd + kItemGap, metaRight, u"person"_s, pick.customerName);
}

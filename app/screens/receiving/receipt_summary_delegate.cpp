/*
 * Paints receipts as list cards straight from the receipts model, without a widget per row. Each
 * card stacks up to three lines: number and status chip, then figures and date, then the source.
 * contentHeight() adds up the same line heights and gaps that paintContent() steps through, so a
 * change to a line or gap must be made in both or the text will run out of the card. The fonts
 * come from small helpers for the same reason: measuring and drawing must use the same ones.
 */
#include "screens/receiving/receipt_summary_delegate.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/icon.h"
#include "util/number_format.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kMetaIcon = 15;
constexpr int kIconGap = 4;
constexpr int kItemGap = 14;
constexpr int kSpacing = 8;
constexpr int kLineGap = 6;

QFont numberFont() {
    return ErpText::font(17, 700);
}

QFont metaFont() {
    return ErpText::font(13);
}

QFont smallFont() {
    return ErpText::font(12);
}

// The taller of icon and text, so neither is cut when the font's line spacing falls below or rises
// above the icon's 15.
int metaLineHeight() {
    return std::max(kMetaIcon, QFontMetrics(metaFont()).lineSpacing());
}

// An icon and its text from `left` on; gives where the pair ends.
int drawIconText(QPainter& painter, const QRect& line, int left, const QString& icon, const QString& text) {
    const QRect glyph(left, line.top() + (line.height() - kMetaIcon) / 2, kMetaIcon, kMetaIcon);
    painter.setFont(iconFont(kMetaIcon));
    painter.drawText(glyph, Qt::AlignCenter, iconGlyph(icon));
    painter.setFont(metaFont());
    // QRect::right() is the last pixel inside, hence the + 1: an icon at 0 has right() 14, so the
    // text starts at 15 + 4 = 19.
    const int textLeft = glyph.right() + 1 + kIconGap;
    const int width = QFontMetrics(metaFont()).horizontalAdvance(text);
    painter.drawText(QRect(textLeft, line.top(), std::max(0, line.right() + 1 - textLeft), line.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
    // Measured from the full text, even when the line is too short for it. The end can therefore
    // lie past the line, and a pair placed after it then gets a text width of 0 through the max()
    // above.
    return textLeft + width;
}
} // namespace

// The delegate keeps a reference to the receipts, not a copy, so they must outlive it.
ReceiptSummaryDelegate::ReceiptSummaryDelegate(const ReceivingScreenState::Receipts& receipts,
                                               QObject* parent)
    : CardDelegate(parent)
    , m_receipts(receipts) {}

int ReceiptSummaryDelegate::firstLineHeight() const {
    // Any status: chips differ in width alone.
    const QSizeF chip = statusChipImage(u"draft"_s).deviceIndependentSize();
    // On a scaled display the chip's logical height can be a fraction: 45 pixels at a ratio of 2
    // are 22.5, rounded up to 23 so that the chip is not cut.
    return std::max(QFontMetrics(numberFont()).lineSpacing(), qCeil(chip.height()));
}

int ReceiptSummaryDelegate::contentHeight() const {
    // The source line keeps its room on every card: a list's cards are all as tall.
    return firstLineHeight() + kLineGap + metaLineHeight() + kLineGap +
           QFontMetrics(smallFont()).lineSpacing();
}

void ReceiptSummaryDelegate::paintContent(QPainter& painter, const QStyleOptionViewItem&,
                                          const QRect& content, int row) const {
    const ReceiptSummary& receipt = m_receipts.at(row);
    const ErpTheme& theme = ErpThemeContext::theme();

    // A receipt without a status gets a null pixmap of size 0, and its number may then use the
    // whole width.
    const QPixmap chip = receipt.status.isEmpty() ? QPixmap() : statusChipImage(receipt.status);
    const QSize chipSize = chip.deviceIndependentSize().toSize();
    const QFontMetrics numberMetrics(numberFont());
    const QRect firstLine(content.left(), content.top(), content.width(), firstLineHeight());
    const QPoint chipAt(content.right() + 1 - chipSize.width(),
                        firstLine.top() + (firstLine.height() - chipSize.height()) / 2);
    if (!chip.isNull())
        painter.drawPixmap(chipAt, chip);

    // The number ends a gap before the chip. With content from 15 to 315 and a chip 50 wide, the
    // chip starts at 265 and the number gets 265 - 8 - 15 = 242. The max() keeps a very narrow
    // card from giving a negative width.
    const int numberWidth =
        std::max(0, (chip.isNull() ? content.right() + 1 : chipAt.x() - kSpacing) - content.left());
    painter.setFont(numberFont());
    painter.setPen(theme.onSurface);
    painter.drawText(QRect(firstLine.left(), firstLine.top(), numberWidth, firstLine.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     numberMetrics.elidedText(receipt.receiptNo, Qt::ElideRight, numberWidth));

    const QRect metaLine(content.left(), firstLine.bottom() + 1 + kLineGap, content.width(),
                         metaLineHeight());
    const QFontMetrics smallMetrics(smallFont());
    // The date is measured first because it keeps its full width at the right; the figures get
    // what is left of the line.
    const int dateWidth = smallMetrics.horizontalAdvance(receipt.createdDate);
    painter.setFont(smallFont());
    painter.setPen(theme.erp.textMuted);
    painter.drawText(metaLine, Qt::AlignRight | Qt::AlignVCenter, receipt.createdDate);
    const QRect figures = metaLine.adjusted(0, 0, -(dateWidth + kSpacing), 0);
    // The clip keeps a long amount from running into the date. It must be lifted again before the
    // source line, which lies outside it and would not show.
    painter.save();
    painter.setClipRect(figures);
    const int itemsEnd =
        drawIconText(painter, figures, figures.left(), u"inventory_2"_s, receiptItemsText(receipt));
    drawIconText(painter, figures, itemsEnd + kItemGap, u"payments"_s, formatMoney(receipt.totalAmount));
    painter.restore();

    // The prefix is elided together with the number, so a long source loses its end and the prefix
    // stays readable.
    if (!receipt.sourceNo.isEmpty()) {
        const QRect sourceLine(content.left(), metaLine.bottom() + 1 + kLineGap, content.width(),
                               smallMetrics.lineSpacing());
        painter.setFont(smallFont());
        painter.setPen(theme.erp.textMuted);
        painter.drawText(
            sourceLine, Qt::AlignLeft | Qt::AlignVCenter,
            smallMetrics.elidedText(u"来源："_s + receipt.sourceNo, Qt::ElideRight, sourceLine.width()));
    }
}

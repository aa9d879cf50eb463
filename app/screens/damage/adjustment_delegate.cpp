/*
 * Draws an adjustment inside the CardDelegate frame: the direction icon at the left, two lines of
 * text, and the status chip at the right. contentHeight() and paintContent() use the same fonts
 * and gaps, so a change to the layout must reach both or the text no longer fits its card. The
 * rows are read through a reference to the model, which must outlive the delegate.
 */
#include "screens/damage/adjustment_delegate.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/icon.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kTypeIcon = 28;
constexpr int kSpacing = 12;
constexpr int kLineGap = 4;

QFont numberFont() {
    return ErpText::font(15, 700);
}

QFont lineFont() {
    return ErpText::font(13);
}
} // namespace

AdjustmentDelegate::AdjustmentDelegate(const AdjustmentListState::Adjustments& adjustments, QObject* parent)
    : CardDelegate(parent)
    , m_adjustments(adjustments) {}

int AdjustmentDelegate::contentHeight() const {
    const int text =
        QFontMetrics(numberFont()).lineSpacing() + kLineGap + QFontMetrics(lineFont()).lineSpacing();
    // One chip stands for all statuses, as the height is asked for the whole list and not per row.
    // Rounding up keeps a fractional height such as 24.5 from being cut.
    const int chip = qCeil(statusChipImage(u"draft"_s).deviceIndependentSize().height());
    return std::max({kTypeIcon, text, chip});
}

void AdjustmentDelegate::paintContent(QPainter& painter, const QStyleOptionViewItem&, const QRect& content,
                                      int row) const {
    const AdjustmentSummary& adjustment = m_adjustments.at(row);
    const ErpTheme& theme = ErpThemeContext::theme();
    const bool outbound = adjustmentType(adjustment.adjustType).outbound;

    // Centred in the height: content 40 high puts the icon 6 below the top.
    const QRect icon(content.left(), content.top() + (content.height() - kTypeIcon) / 2, kTypeIcon,
                     kTypeIcon);
    painter.setFont(iconFont(kTypeIcon));
    painter.setPen(outbound ? theme.erp.danger : theme.erp.success);
    painter.drawText(icon, Qt::AlignCenter, iconGlyph(outbound ? u"remove_circle" : u"add_circle"));

    // An adjustment without a status gets a null pixmap, and its text then runs to the right edge.
    const QPixmap chip = adjustment.status.isEmpty() ? QPixmap() : statusChipImage(adjustment.status);
    const QSize chipSize = chip.deviceIndependentSize().toSize();
    // QRect::right() is the last column inside, hence the + 1. For content from 15 and 300 wide,
    // right() is 314, the edge 315, and a chip 60 wide starts at 255.
    const QPoint chipAt(content.right() + 1 - chipSize.width(),
                        content.top() + (content.height() - chipSize.height()) / 2);
    if (!chip.isNull())
        painter.drawPixmap(chipAt, chip);

    // In the same example the text starts at 15 + 28 + 12 = 55 and ends at 255 - 12 = 243, so it
    // is 188 wide.
    const int left = icon.right() + 1 + kSpacing;
    const int right = chip.isNull() ? content.right() + 1 : chipAt.x() - kSpacing;
    // A very narrow row could make the difference negative.
    const int width = std::max(0, right - left);
    const QFontMetrics numberMetrics(numberFont());
    const QFontMetrics lineMetrics(lineFont());
    const int textHeight = numberMetrics.lineSpacing() + kLineGap + lineMetrics.lineSpacing();
    const int top = content.top() + (content.height() - textHeight) / 2;
    painter.setFont(numberFont());
    painter.setPen(theme.onSurface);
    painter.drawText(QRect(left, top, width, numberMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                     numberMetrics.elidedText(adjustment.adjustNo, Qt::ElideRight, width));
    painter.setFont(lineFont());
    painter.setPen(theme.erp.textMuted);
    painter.drawText(
        QRect(left, top + numberMetrics.lineSpacing() + kLineGap, width, lineMetrics.lineSpacing()),
        Qt::AlignLeft | Qt::AlignVCenter,
        lineMetrics.elidedText(adjustmentSummaryLine(adjustment), Qt::ElideRight, width));
}

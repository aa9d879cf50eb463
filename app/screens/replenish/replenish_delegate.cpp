/*
 * Paints each replenishment request as a block of two text lines on the left and a status chip on
 * the right. contentHeight works out the height that the taller of the two needs, and paintContent
 * centres both in the rectangle it is given. Both measure with titleFont and lineFont, so a font
 * changed there keeps the reserved height and the drawing in step. The requests are held by
 * reference and must outlive the delegate.
 */
#include "screens/replenish/replenish_delegate.h"

#include "tokens/theme.h"
#include "tokens/typography.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kSpacing = 12;
constexpr int kLineGap = 4;

QFont titleFont() {
    return ErpText::font(16, 700);
}

QFont lineFont() {
    return ErpText::font(13);
}
} // namespace

ReplenishDelegate::ReplenishDelegate(const ReplenishListState::Requests& requests, QObject* parent)
    : CardDelegate(parent)
    , m_requests(requests) {}

int ReplenishDelegate::contentHeight() const {
    const int text =
        QFontMetrics(titleFont()).lineSpacing() + kLineGap + QFontMetrics(lineFont()).lineSpacing();
    // No row is known here, so one sample status supplies the chip height; rounding up keeps a
    // fractional height from being cut.
    const int chip = qCeil(statusChipImage(u"submitted"_s).deviceIndependentSize().height());
    return std::max(text, chip);
}

void ReplenishDelegate::paintContent(QPainter& painter, const QStyleOptionViewItem&, const QRect& content,
                                     int row) const {
    const ReplenishSummary& request = m_requests.at(row);
    const ErpTheme& theme = ErpThemeContext::theme();

    const QPixmap chip = request.status.isEmpty() ? QPixmap() : statusChipImage(request.status);
    const QSize chipSize = chip.deviceIndependentSize().toSize();
    // QRect::right() is left + width - 1, hence the + 1: with left 16 and width 300, a chip 60
    // wide starts at 316 - 60 = 256, and the text ends 12 before it, at 244.
    const QPoint chipAt(content.right() + 1 - chipSize.width(),
                        content.top() + (content.height() - chipSize.height()) / 2);
    if (!chip.isNull())
        painter.drawPixmap(chipAt, chip);

    const int left = content.left();
    const int right = chip.isNull() ? content.right() + 1 : chipAt.x() - kSpacing;
    const int width = std::max(0, right - left);
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics lineMetrics(lineFont());
    const int textHeight = titleMetrics.lineSpacing() + kLineGap + lineMetrics.lineSpacing();
    const int top = content.top() + (content.height() - textHeight) / 2;
    painter.setFont(titleFont());
    painter.setPen(theme.onSurface);
    painter.drawText(QRect(left, top, width, titleMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(replenishTitle(request), Qt::ElideRight, width));
    painter.setFont(lineFont());
    painter.setPen(theme.erp.textMuted);
    painter.drawText(
        QRect(left, top + titleMetrics.lineSpacing() + kLineGap, width, lineMetrics.lineSpacing()),
        Qt::AlignLeft | Qt::AlignVCenter,
        lineMetrics.elidedText(replenishItemsLine(request), Qt::ElideRight, width));
}

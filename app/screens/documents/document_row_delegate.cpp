/*
 * Paints one row of the document list: icon at the left, status chip at the right, number and
 * subtitle between them. contentHeight() and paintContent() share the same constants and fonts, so
 * the height reserved matches what is drawn. The chip is placed before the texts because its width
 * decides how much room they get.
 */
#include "screens/documents/document_row_delegate.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/icon.h"

#include <QPainter>

#include <algorithm>

namespace {
constexpr int kIcon = 28;
constexpr int kSpacing = 12;
constexpr int kLineGap = 4;

QFont numberFont() {
    return ErpText::font(16, 700);
}

QFont subtitleFont() {
    return ErpText::font(13);
}

// Uses the same fonts and gap as the painting below; a change to one must be made in both, or the
// text block is no longer centred.
int textHeight() {
    return QFontMetrics(numberFont()).lineSpacing() + kLineGap + QFontMetrics(subtitleFont()).lineSpacing();
}
} // namespace

DocumentRowDelegate::DocumentRowDelegate(const DocumentsScreenState& state, QObject* parent)
    : CardDelegate(parent)
    , m_state(state) {}

int DocumentRowDelegate::contentHeight() const {
    return std::max(kIcon, textHeight());
}

void DocumentRowDelegate::paintContent(QPainter& painter, const QStyleOptionViewItem&, const QRect& content,
                                       int row) const {
    const DocumentRow& document = m_state.documents().at(row);
    const ErpTheme& theme = ErpThemeContext::theme();

    const QRect icon(content.left(), content.top() + (content.height() - kIcon) / 2, kIcon, kIcon);
    painter.setFont(iconFont(kIcon));
    painter.setPen(theme.primary);
    painter.drawText(icon, Qt::AlignCenter, iconGlyph(DocumentsScreenState::iconOf(document.type)));

    // QRect::right() is the last pixel inside, so 1 is added to get the edge. With content from 0
    // and 300 wide, the edge is 300; a chip 50 wide starts at 250 and the text must end at 238.
    // Without a chip the text may run to 300.
    int right = content.right() + 1;
    if (!document.status.isEmpty() || !document.statusText.isEmpty()) {
        const QPixmap& chip = statusChipImage(document.status, document.statusText);
        // The size in logical pixels: a 100 pixel image at a ratio of 2 takes 50 here.
        const QSize chipSize = chip.deviceIndependentSize().toSize();
        const QPoint at(right - chipSize.width(), content.top() + (content.height() - chipSize.height()) / 2);
        painter.drawPixmap(at, chip);
        right = at.x() - kSpacing;
    }

    const int left = icon.right() + 1 + kSpacing;
    // Continuing that example, the text starts at 28 + 12 = 40 and is 198 wide. A very narrow row
    // gives 0, not a negative width.
    const int width = std::max(0, right - left);
    const QFontMetrics numberMetrics(numberFont());
    const QFontMetrics subtitleMetrics(subtitleFont());
    const int top = content.top() + (content.height() - textHeight()) / 2;
    const QRect numberLine(left, top, width, numberMetrics.lineSpacing());
    painter.setFont(numberFont());
    painter.setPen(theme.onSurface);
    painter.drawText(numberLine, Qt::AlignLeft | Qt::AlignVCenter,
                     numberMetrics.elidedText(document.no, Qt::ElideRight, width));

    const QRect subtitleLine(left, numberLine.bottom() + 1 + kLineGap, width, subtitleMetrics.lineSpacing());
    painter.setFont(subtitleFont());
    painter.setPen(theme.erp.textMuted);
    painter.drawText(
        subtitleLine, Qt::AlignLeft | Qt::AlignVCenter,
        subtitleMetrics.elidedText(DocumentsScreenState::subtitleOf(document), Qt::ElideRight, width));
}

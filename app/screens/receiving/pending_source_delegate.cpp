/*
 * Paints an arrival's card content: a type icon at the left, a chevron at the right and two elided
 * text lines between them. contentHeight and paintContent both measure the text through
 * textHeight, so the reserved height and the drawn block agree as long as both keep using it. The
 * rows come from a Sources object held by reference, which must outlive the delegate.
 */
#include "screens/receiving/pending_source_delegate.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/icon.h"

#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kTypeIcon = 32;
constexpr int kChevron = 24;
constexpr int kSpacing = 12;
constexpr int kLineGap = 4;

QFont numberFont() {
    return ErpText::font(17, 700);
}

QFont lineFont() {
    return ErpText::font(13);
}

int textHeight() {
    return QFontMetrics(numberFont()).lineSpacing() + kLineGap + QFontMetrics(lineFont()).lineSpacing();
}

// `height` tall, centred vertically in `area`.
QRect centredIn(const QRect& area, int left, int width, int height) {
    // The halving is integer division: a 32 px icon in an area 61 px high starts 14 px down,
    // leaving the odd pixel below.
    return {left, area.top() + (area.height() - height) / 2, width, height};
}
} // namespace

PendingSourceDelegate::PendingSourceDelegate(const ReceivingScreenState::Sources& sources, QObject* parent)
    : CardDelegate(parent)
    , m_sources(sources) {}

int PendingSourceDelegate::contentHeight() const {
    return std::max(kTypeIcon, textHeight());
}

void PendingSourceDelegate::paintContent(QPainter& painter, const QStyleOptionViewItem&, const QRect& content,
                                         int row) const {
    const PendingSource& source = m_sources.at(row);
    const ErpTheme& theme = ErpThemeContext::theme();

    const QRect icon = centredIn(content, content.left(), kTypeIcon, kTypeIcon);
    painter.setFont(iconFont(kTypeIcon));
    painter.setPen(theme.primary);
    painter.drawText(icon, Qt::AlignCenter, iconGlyph(sourceTypeLook(source.sourceType).icon));

    // QRect::right() is the last pixel inside, hence the + 1 here and for the text. With content
    // at 0 and 300 wide, the chevron starts at 276 and the text at 44, 220 wide.
    const QRect chevron = centredIn(content, content.right() + 1 - kChevron, kChevron, kChevron);
    painter.setFont(iconFont(kChevron));
    painter.setPen(theme.erp.textMuted);
    painter.drawText(chevron, Qt::AlignCenter, iconGlyph(u"chevron_right"));

    const int left = icon.right() + 1 + kSpacing;
    // On a very narrow card the difference turns negative, so it stops at 0.
    const int width = std::max(0, chevron.left() - kSpacing - left);
    const QRect block = centredIn(content, left, width, textHeight());
    const QFontMetrics numberMetrics(numberFont());
    const QRect numberLine(block.left(), block.top(), width, numberMetrics.lineSpacing());
    painter.setFont(numberFont());
    painter.setPen(theme.onSurface);
    painter.drawText(numberLine, Qt::AlignLeft | Qt::AlignVCenter,
                     numberMetrics.elidedText(source.sourceNo, Qt::ElideRight, width));

    const QFontMetrics lineMetrics(lineFont());
    const QRect line(block.left(), numberLine.bottom() + 1 + kLineGap, width, lineMetrics.lineSpacing());
    painter.setFont(lineFont());
    painter.setPen(theme.erp.textMuted);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                     lineMetrics.elidedText(pendingSourceLine(source), Qt::ElideRight, width));
}

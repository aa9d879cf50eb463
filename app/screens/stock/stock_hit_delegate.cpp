/*
 * Paints a stock search hit in three stacked lines: name and badge, spec, then stock figures with
 * a chevron. Each line's rectangle is derived from the one above, and the line heights come from
 * the same helpers that contentHeight() adds up, so painting and row size agree. The painter keeps
 * its font and pen between calls, so each text sets its own first.
 */
#include "screens/stock/stock_hit_delegate.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/icon.h"

#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kIcon = 16;
constexpr int kChevron = 20;
constexpr int kGap = 6;
constexpr int kLineGap = 4;

QFont nameFont() {
    return ErpText::font(16, 700);
}

QFont specFont() {
    return ErpText::font(12);
}

QFont stockFont() {
    return ErpText::font(14, 700);
}

QFont badgeFont() {
    return ErpText::font(10, 700);
}

int nameHeight() {
    return QFontMetrics(nameFont()).lineSpacing();
}

int specHeight() {
    return QFontMetrics(specFont()).lineSpacing();
}

// The line has to hold both the chevron and the text, so the taller of the two decides.
int stockHeight() {
    return std::max(kChevron, QFontMetrics(stockFont()).lineSpacing());
}
} // namespace

StockHitDelegate::StockHitDelegate(const StockQueryScreenState& state, QObject* parent)
    : CardDelegate(parent)
    , m_state(state) {}

int StockHitDelegate::contentHeight() const {
    // Every card keeps room for the pack-size line, so that the list's rows are alike.
    return nameHeight() + kLineGap + specHeight() + kLineGap + stockHeight();
}

void StockHitDelegate::paintContent(QPainter& painter, const QStyleOptionViewItem&, const QRect& content,
                                    int row) const {
    const StockHit& hit = m_state.hits().at(row);
    const ErpTheme& theme = ErpThemeContext::theme();
    const ErpSemanticColors& erp = theme.erp;

    // The name, then the badge right after it when there is room.
    const QRect nameLine(content.left(), content.top(), content.width(), nameHeight());
    const QString badge = u"低于安全库存"_s;
    const QFontMetrics badgeMetrics(badgeFont());
    // Leaves 4 pixels on either side of the text, and 1 above and below.
    const QSize badgeSize(badgeMetrics.horizontalAdvance(badge) + 8, badgeMetrics.height() + 2);
    const int nameRoom =
        hit.belowSafety ? std::max(0, nameLine.width() - badgeSize.width() - kGap) : nameLine.width();
    const QFontMetrics nameMetrics(nameFont());
    const QString name =
        nameMetrics.elidedText(hit.name.isEmpty() ? u"-"_s : hit.name, Qt::ElideRight, nameRoom);
    painter.setFont(nameFont());
    painter.setPen(theme.onSurface);
    painter.drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (hit.belowSafety) {
        // Placed by the width of the shortened name, so the badge follows a short name closely and
        // still fits after a long one.
        const QRect badgeRect(nameLine.left() + nameMetrics.horizontalAdvance(name) + kGap,
                              nameLine.top() + (nameLine.height() - badgeSize.height()) / 2,
                              badgeSize.width(), badgeSize.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(erp.danger);
        painter.drawRoundedRect(badgeRect, 4, 4);
        painter.setFont(badgeFont());
        painter.setPen(Qt::white);
        painter.drawText(badgeRect, Qt::AlignCenter, badge);
    }

    // Worked out even when the spec is empty, because the stock line is placed below it.
    const QRect specLine(content.left(), nameLine.bottom() + 1 + kLineGap, content.width(), specHeight());
    if (!hit.spec.isEmpty()) {
        painter.setFont(specFont());
        painter.setPen(erp.textSubtle);
        painter.drawText(specLine, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(specFont()).elidedText(hit.spec, Qt::ElideRight, specLine.width()));
    }

    const QRect stockLine(content.left(), specLine.bottom() + 1 + kLineGap, content.width(), stockHeight());
    // QRect::right() is the last column inside, hence the + 1: on a line from 0 and 300 wide,
    // right() is 299 and the chevron starts at 280.
    const QRect chevron(stockLine.right() + 1 - kChevron,
                        stockLine.top() + (stockLine.height() - kChevron) / 2, kChevron, kChevron);
    painter.setFont(iconFont(kChevron));
    painter.setPen(erp.textSubtle);
    painter.drawText(chevron, Qt::AlignCenter, iconGlyph(u"chevron_right"_s));

    const QColor stockColor = hit.belowSafety ? erp.danger : theme.onSurface;
    const QRect icon(stockLine.left(), stockLine.top() + (stockLine.height() - kIcon) / 2, kIcon, kIcon);
    painter.setFont(iconFont(kIcon));
    painter.setPen(erp.textMuted);
    painter.drawText(icon, Qt::AlignCenter, iconGlyph(u"warehouse"_s));
    // The text runs between the icon and the chevron. On the same 300-pixel line the icon ends at
    // 15, so left is 15 + 1 + 6 = 22 and right is 280 - 6 = 274.
    int left = icon.right() + 1 + kGap;
    const int right = chevron.left() - kGap;
    const QFontMetrics stockMetrics(stockFont());
    const QString stock = stockMetrics.elidedText(stockText(hit), Qt::ElideRight, std::max(0, right - left));
    painter.setFont(stockFont());
    painter.setPen(stockColor);
    painter.drawText(QRect(left, stockLine.top(), std::max(0, right - left), stockLine.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, stock);
    // The safety text starts after the stock as drawn: if that is 60 wide, left becomes 22 + 60 +
    // 12 = 94, with 180 pixels to spare. A long stock text can move left past right, and the
    // safety text is then dropped.
    left += stockMetrics.horizontalAdvance(stock) + 2 * kGap;
    const QString safety = safetyText(hit);
    if (!safety.isEmpty() && left < right) {
        painter.setFont(specFont());
        painter.setPen(erp.textSubtle);
        painter.drawText(QRect(left, stockLine.top(), right - left, stockLine.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(specFont()).elidedText(safety, Qt::ElideRight, right - left));
    }
}

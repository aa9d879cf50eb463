/*
 * Paints an order row from the outside in. The badge is fixed at the left, the amounts are
 * measured and set at the right, the status pill goes beside them, and supplier and meta line get
 * the width that remains, cut with an ellipsis. Each block must therefore be placed before the one
 * that depends on its edge. The row height comes from the fonts and the badge size, not from the
 * order, and one look chosen from the status colours both badge and pill.
 */
#include "modules/purchases/purchase_row_delegate.h"

#include "modules/common/module_colors.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/icon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kBadge = 34;
constexpr int kBadgeIcon = 20;
constexpr int kSpacing = 12;
constexpr int kLineGap = 2;
constexpr int kPillPadding = 6;
// Used as alpha, so icon and status text stand in full colour on a faint fill of the same colour.
constexpr qreal kTint = 0.10;

QFont supplierFont() {
    return ErpText::font(14, 600);
}

QFont metaFont() {
    return ErpText::font(12);
}

QFont pillFont() {
    return ErpText::font(11, 600);
}

QFont totalFont() {
    return ErpText::money(15, 700).font;
}

QFont debtFont() {
    return ErpText::money(12, 500).font;
}

int textHeight() {
    return QFontMetrics(supplierFont()).lineSpacing() + kLineGap + QFontMetrics(metaFont()).lineSpacing();
}

int amountsHeight() {
    return QFontMetrics(totalFont()).lineSpacing() + kLineGap + QFontMetrics(debtFont()).lineSpacing();
}
} // namespace

PurchaseRowDelegate::Look PurchaseRowDelegate::lookOf(const PurchaseRow& row) {
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    // Completed orders are settled first; drafts and the rest share an icon and differ only by
    // colour.
    if (row.isCompleted())
        return {erp.success, u"check_circle"_s};
    return {row.isDraft() ? erp.textSubtle : erp.warning, u"local_shipping"_s};
}

// Holds a reference, so the controller must outlive the delegate.
PurchaseRowDelegate::PurchaseRowDelegate(const ModuleListController<PurchaseRow>& controller, QObject* parent)
    : ModuleRowDelegate(parent)
    , m_controller(controller) {}

int PurchaseRowDelegate::contentHeight() const {
    // Space for the debt line is always counted, so orders with and without debt get equal
    // heights.
    return std::max({kBadge, textHeight(), amountsHeight()});
}

void PurchaseRowDelegate::paintRow(QPainter& painter, const QStyleOptionViewItem&, const QRect& content,
                                   int row) const {
    const PurchaseRow& order = m_controller.items().at(size_t(row));
    const ErpTheme& theme = ErpThemeContext::theme();
    const Look look = lookOf(order);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRect badge(content.left(), content.top() + (content.height() - kBadge) / 2, kBadge, kBadge);
    QPainterPath rounded;
    rounded.addRoundedRect(badge, ErpRadius::control, ErpRadius::control);
    painter.fillPath(rounded, withAlpha(look.color, kTint));
    painter.setFont(iconFont(kBadgeIcon));
    painter.setPen(look.color);
    painter.drawText(badge, Qt::AlignCenter, iconGlyph(look.icon));

    // The amounts take the room they need at the right edge.
    const QString total = order.totalText();
    const QString debt = order.debtText();
    const QFontMetrics totalMetrics(totalFont());
    const QFontMetrics debtMetrics(debtFont());
    const int amountsWidth = std::max(totalMetrics.horizontalAdvance(total),
                                      debt.isEmpty() ? 0 : debtMetrics.horizontalAdvance(debt));
    // A total without debt is centred alone. In a 60 pixel row with line heights 20 and 16 it
    // starts at 20; with debt the 38 pixel block starts at 11.
    const int amountsTop =
        content.top() +
        (content.height() - (debt.isEmpty() ? totalMetrics.lineSpacing() : amountsHeight())) / 2;
    // QRect::right() is left + width - 1, hence the + 1: with content 400 wide from 0, amounts of
    // 80 start at 320.
    const QRect totalLine(content.right() + 1 - amountsWidth, amountsTop, amountsWidth,
                          totalMetrics.lineSpacing());
    painter.setFont(totalFont());
    painter.setPen(theme.onSurface);
    painter.drawText(totalLine, Qt::AlignRight | Qt::AlignVCenter, total);
    if (!debt.isEmpty()) {
        const QRect debtLine(totalLine.left(), totalLine.bottom() + 1 + kLineGap, amountsWidth,
                             debtMetrics.lineSpacing());
        painter.setFont(debtFont());
        painter.setPen(ModuleColors::red());
        painter.drawText(debtLine, Qt::AlignRight | Qt::AlignVCenter, debt);
    }

    const QString status = order.statusText();
    const QFontMetrics pillMetrics(pillFont());
    const int pillWidth = status.isEmpty() ? 0 : pillMetrics.horizontalAdvance(status) + 2 * kPillPadding;
    const int pillHeight = pillMetrics.height() + 4;
    // With the amounts at 320, a pill 50 wide starts at 320 - 12 - 50 = 258.
    const QRect pill(totalLine.left() - kSpacing - pillWidth,
                     content.top() + (content.height() - pillHeight) / 2, pillWidth, pillHeight);
    if (!status.isEmpty()) {
        QPainterPath pillPath;
        // Half the height as radius gives fully round ends.
        pillPath.addRoundedRect(pill, pillHeight / 2.0, pillHeight / 2.0);
        painter.fillPath(pillPath, withAlpha(look.color, kTint));
        painter.setFont(pillFont());
        painter.setPen(look.color);
        painter.drawText(pill, Qt::AlignCenter, status);
    }

    const int left = badge.right() + 1 + kSpacing;
    // In the same example the text starts at 34 + 12 = 46 and gets 258 - 12 - 46 = 200 pixels, or
    // 262 without a pill. The max keeps a narrow row from giving a negative width.
    const int width = std::max(0, (status.isEmpty() ? totalLine.left() : pill.left()) - kSpacing - left);
    const QFontMetrics supplierMetrics(supplierFont());
    const QFontMetrics metaMetrics(metaFont());
    const int top = content.top() + (content.height() - textHeight()) / 2;
    const QRect supplierLine(left, top, width, supplierMetrics.lineSpacing());
    painter.setFont(supplierFont());
    painter.setPen(theme.onSurface);
    painter.drawText(supplierLine, Qt::AlignLeft | Qt::AlignVCenter,
                     supplierMetrics.elidedText(order.supplierName, Qt::ElideRight, width));
    const QRect metaLine(left, supplierLine.bottom() + 1 + kLineGap, width, metaMetrics.lineSpacing());
    painter.setFont(metaFont());
    painter.setPen(ErpThemeContext::erp().textSubtle);
    painter.drawText(metaLine, Qt::AlignLeft | Qt::AlignVCenter,
                     metaMetrics.elidedText(order.metaLine(), Qt::ElideRight, width));
}

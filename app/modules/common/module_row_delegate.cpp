/*
 * Draws what the list rows share, the tint and the divider, and leaves the content to paintRow.
 * sizeHint adds back the vertical padding that paint takes off, so a row of the hinted size gives
 * paintRow a rectangle exactly contentHeight() tall.
 */
#include "modules/common/module_row_delegate.h"

#include "tokens/theme.h"

#include <QPainter>

void ModuleRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const ErpTheme& theme = ErpThemeContext::theme();
    painter->save();
    const bool current = option.state.testFlag(QStyle::State_HasFocus);
    const bool pressed = option.state.testFlag(QStyle::State_Sunken);
    if (current || pressed)
        painter->fillRect(option.rect, withAlpha(theme.primary, 0.06));
    const QRect content =
        option.rect.adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
    paintRow(*painter, option, content, index.row());
    // The last row gets no divider. The pen is set here, after paintRow, because paintRow may have
    // left another one.
    if (index.row() + 1 < index.model()->rowCount()) {
        painter->setPen(QPen(theme.erp.border, 1));
        const int y = option.rect.bottom();
        painter->drawLine(option.rect.left() + kDividerIndent, y, option.rect.right(), y);
    }
    painter->restore();
}

QSize ModuleRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), contentHeight() + 2 * kVerticalPadding};
}

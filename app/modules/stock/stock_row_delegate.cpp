/*
 * Paints one stock row from left to right: a tinted tile with an icon, two lines of text, and the
 * quantity in a fixed column at the right edge. lookOf() turns the row's state into colours and an
 * icon; paintRow() fetches the row from the controller by index at each call, so the delegate
 * stores no row data. The controller is held by reference and must outlive the delegate's
 * painting.
 */
#include "modules/stock/stock_row_delegate.h"

#include "modules/common/module_colors.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/icon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kTile = 34;
constexpr int kTileIcon = 20;
constexpr int kQuantityWidth = 100;
constexpr int kSpacing = 12;
constexpr int kLineGap = 2;

QFont nameFont() {
    return ErpText::font(14, 600);
}

QFont detailFont() {
    return ErpText::font(12);
}

QFont quantityFont() {
    return ErpText::money(15, 700).font;
}

// Used both for the row's height and for centring the two lines, so the gap and fonts must match
// what paintRow() draws.
int textHeight() {
    return QFontMetrics(nameFont()).lineSpacing() + kLineGap + QFontMetrics(detailFont()).lineSpacing();
}
} // namespace

StockRowDelegate::Look StockRowDelegate::lookOf(const StockRow& row) {
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    if (row.isOut())
        return {erp.dangerSoft, u"remove_shopping_cart"_s, ModuleColors::red(), ModuleColors::red()};
    if (row.isLow())
        return {erp.warningSoft, u"warning_amber"_s, ModuleColors::amber(), ModuleColors::amber()};
    // The invalid quantity colour makes paintRow() fall back to the theme's onSurface.
    return {erp.infoSoft, u"inventory_2"_s, erp.info, QColor()};
}

StockRowDelegate::StockRowDelegate(const ModuleListController<StockRow>& controller, QObject* parent)
    : ModuleRowDelegate(parent)
    , m_controller(controller) {}

int StockRowDelegate::contentHeight() const {
    return std::max(kTile, textHeight());
}

void StockRowDelegate::paintRow(QPainter& painter, const QStyleOptionViewItem&, const QRect& content,
                                int row) const {
    const StockRow& stock = m_controller.items().at(size_t(row));
    const ErpTheme& theme = ErpThemeContext::theme();
    const Look look = lookOf(stock);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRect tile(content.left(), content.top() + (content.height() - kTile) / 2, kTile, kTile);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, ErpRadius::control, ErpRadius::control);
    painter.fillPath(rounded, look.tile);
    painter.setFont(iconFont(kTileIcon));
    painter.setPen(look.iconColor);
    painter.drawText(tile, Qt::AlignCenter, iconGlyph(look.icon));

    // QRect::right() is left + width - 1, hence the + 1: content 300 wide starting at 0 has
    // right() 299, and the column starts at 200.
    const QRect quantity(content.right() + 1 - kQuantityWidth, content.top(), kQuantityWidth,
                         content.height());
    painter.setFont(quantityFont());
    painter.setPen(look.quantityColor.isValid() ? look.quantityColor : theme.onSurface);
    const QFontMetrics quantityMetrics(quantityFont());
    painter.drawText(quantity, Qt::AlignRight | Qt::AlignVCenter,
                     quantityMetrics.elidedText(stock.quantityText(), Qt::ElideLeft, kQuantityWidth));

    const int left = tile.right() + 1 + kSpacing;
    // The text gets what the tile and quantity leave: content 300 wide starting at 0 gives left 46
    // and width 200 - 12 - 46 = 142. Below 158 the result would be negative, so it stops at 0.
    const int width = std::max(0, quantity.left() - kSpacing - left);
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics detailMetrics(detailFont());
    const int top = content.top() + (content.height() - textHeight()) / 2;
    const QRect nameLine(left, top, width, nameMetrics.lineSpacing());
    painter.setFont(nameFont());
    painter.setPen(theme.onSurface);
    painter.drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(stock.name, Qt::ElideRight, width));
    const QRect detailLine(left, nameLine.bottom() + 1 + kLineGap, width, detailMetrics.lineSpacing());
    painter.setFont(detailFont());
    painter.setPen(ErpThemeContext::erp().textSubtle);
    painter.drawText(detailLine, Qt::AlignLeft | Qt::AlignVCenter,
                     detailMetrics.elidedText(stock.detailLine(), Qt::ElideRight, width));
}

/*
 * Draws one product as an icon tile on the left, two lines of text beside it, and price, stock and
 * a chevron on the right. The layout works inward: the tile and the right-hand columns are placed
 * first, and name and details get the width left between them. contentHeight() and paintRow share
 * textHeight(), so row height and text placement agree.
 */
#include "modules/products/product_row_delegate.h"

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
constexpr int kPriceWidth = 92;
constexpr int kStockWidth = 84;
constexpr int kChevron = 20;
constexpr int kSpacing = 12;
constexpr int kLineGap = 2;
// Below this the fixed price and stock columns would leave the name no room:
// they shrink to their texts.
constexpr int kCompactWidth = 420;

QFont nameFont() {
    return ErpText::font(14, 600);
}

QFont detailFont() {
    return ErpText::font(12);
}

QFont disabledFont() {
    return ErpText::font(11);
}

QFont priceFont() {
    return ErpText::money(13, 600).font;
}

QFont stockFont() {
    return ErpText::font(13);
}

// Has to match how paintRow stacks the two lines, name, gap, details; otherwise the block is off
// centre or outgrows the row.
int textHeight() {
    return QFontMetrics(nameFont()).lineSpacing() + kLineGap + QFontMetrics(detailFont()).lineSpacing();
}
} // namespace

ProductRowDelegate::ProductRowDelegate(const ModuleListController<ProductRow>& controller, QObject* parent)
    : ModuleRowDelegate(parent)
    , m_controller(controller) {}

int ProductRowDelegate::contentHeight() const {
    return std::max(kTile, textHeight());
}

void ProductRowDelegate::paintRow(QPainter& painter, const QStyleOptionViewItem&, const QRect& content,
                                  int row) const {
    // Rows are looked up in the controller, not through the model's data roles, so its items must
    // match the model's rows; at() throws for a row beyond them.
    const ProductRow& product = m_controller.items().at(size_t(row));
    const ErpTheme& theme = ErpThemeContext::theme();
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    const bool inStock = product.stock > 0;
    // Left on here; the restore at the end of ModuleRowDelegate::paint undoes it.
    painter.setRenderHint(QPainter::Antialiasing);

    const QRect tile(content.left(), content.top() + (content.height() - kTile) / 2, kTile, kTile);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, ErpRadius::control, ErpRadius::control);
    painter.fillPath(rounded, inStock ? erp.infoSoft : erp.dangerSoft);
    painter.setFont(iconFont(kTileIcon));
    painter.setPen(inStock ? erp.info : ModuleColors::red());
    painter.drawText(tile, Qt::AlignCenter, iconGlyph(u"inventory_2"_s));

    // QRect::right() is the last pixel inside, hence the + 1: content from 0 to 399 puts the
    // chevron at 380 to 399, flush with the edge.
    const QRect chevron(content.right() + 1 - kChevron, content.top(), kChevron, content.height());
    painter.setFont(iconFont(kChevron));
    painter.setPen(erp.textSubtle);
    painter.drawText(chevron, Qt::AlignCenter, iconGlyph(u"chevron_right"_s));

    // A content width of 420 still uses the fixed columns, which line up from row to row; 419 does
    // not.
    const bool compact = content.width() < kCompactWidth;
    const QString stockText = product.stockText();
    const QString priceText = product.priceText();
    // The text is right-aligned, so the added spacing becomes the gap on its left. A text 40 wide
    // gets a column of 52; one 80 wide is held at 84, the fixed width, which is also the upper
    // limit.
    const int stockWidth =
        compact ? std::min(kStockWidth, QFontMetrics(stockFont()).horizontalAdvance(stockText) + kSpacing)
                : kStockWidth;
    const int priceWidth =
        compact ? std::min(kPriceWidth, QFontMetrics(priceFont()).horizontalAdvance(priceText) + kSpacing)
                : kPriceWidth;
    const QRect stock(chevron.left() - kSpacing - stockWidth, content.top(), stockWidth, content.height());
    painter.setFont(stockFont());
    painter.setPen(inStock ? erp.textMuted : ModuleColors::red());
    painter.drawText(stock, Qt::AlignRight | Qt::AlignVCenter,
                     QFontMetrics(stockFont()).elidedText(stockText, Qt::ElideLeft, stockWidth));

    const QRect price(stock.left() - priceWidth, content.top(), priceWidth, content.height());
    painter.setFont(priceFont());
    painter.setPen(theme.onSurface);
    painter.drawText(price, Qt::AlignRight | Qt::AlignVCenter,
                     QFontMetrics(priceFont()).elidedText(priceText, Qt::ElideLeft, priceWidth));

    const int left = tile.right() + 1 + kSpacing;
    // With content starting at 16 and 600 wide, the chevron starts at 596, stock at 500 and price
    // at 408; the text starts at 62 and gets 408 - 12 - 62 = 334. On a very narrow row the
    // difference can turn negative, so it stops at 0.
    const int width = std::max(0, price.left() - kSpacing - left);
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics detailMetrics(detailFont());
    const int top = content.top() + (content.height() - textHeight()) / 2;
    const QRect nameLine(left, top, width, nameMetrics.lineSpacing());

    // The mark stays whole; the name gives way to it.
    const QString disabled = product.enabled ? QString() : u"已停用"_s;
    // Includes the gap of 6 before the mark. If the mark's text is 33 wide, 39 is reserved and a
    // name in 334 is cut at 295.
    const int markWidth =
        disabled.isEmpty() ? 0 : QFontMetrics(disabledFont()).horizontalAdvance(disabled) + 6;
    const QString name = nameMetrics.elidedText(product.name, Qt::ElideRight, std::max(0, width - markWidth));
    painter.setFont(nameFont());
    painter.setPen(theme.onSurface);
    painter.drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (!disabled.isEmpty()) {
        // Placed after the name as drawn, already shortened, so the mark follows a short name
        // directly and does not sit at the column's end.
        const QRect mark(left + nameMetrics.horizontalAdvance(name) + 6, nameLine.top(), markWidth,
                         nameLine.height());
        painter.setFont(disabledFont());
        painter.setPen(erp.textSubtle);
        painter.drawText(mark, Qt::AlignLeft | Qt::AlignVCenter, disabled);
    }

    // bottom() is the last pixel of the name line, so + 1 steps below it before the gap is added,
    // as textHeight() counts it.
    const QRect detailLine(left, nameLine.bottom() + 1 + kLineGap, width, detailMetrics.lineSpacing());
    painter.setFont(detailFont());
    painter.setPen(erp.textMuted);
    painter.drawText(detailLine, Qt::AlignLeft | Qt::AlignVCenter,
                     detailMetrics.elidedText(product.detailLine(), Qt::ElideRight, width));
}

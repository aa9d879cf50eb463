/*
 * Draws the frame shared by cards in a list and leaves their inside to paintContent(). sizeHint()
 * and contentRect() are two sides of one sum: what the first adds around the content height, the
 * second takes off the row again, so both must change together.
 */
#include "screens/receiving/receiving_card_delegate.h"

#include "tokens/theme.h"

#include <QPainter>

namespace {
constexpr int kGap = 10;
constexpr int kBorder = 1;
constexpr QMargins kPadding{14, 12, 14, 12};
} // namespace

// The gap is part of the row, below the card: a row 96 tall holds a card of 86.
QRect ReceivingCardDelegate::cardRect(const QRect& row) {
    return row.adjusted(0, 0, 0, -kGap);
}

QRect ReceivingCardDelegate::contentRect(const QRect& row) {
    return cardRect(row).adjusted(kBorder, kBorder, -kBorder, -kBorder).marginsRemoved(kPadding);
}

// Content 60 tall gives 2 + 12 + 60 + 12 + 10 = 96, and contentRect() cuts that back to 60.
QSize ReceivingCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), 2 * kBorder + kPadding.top() + contentHeight() + kPadding.bottom() + kGap};
}

void ReceivingCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount())
        return;
    const ErpTheme& theme = ErpThemeContext::theme();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool focused = option.state.testFlag(QStyle::State_HasFocus);
    // A pen 1 wide is centred on its path; moving the path in by half a pixel keeps the
    // antialiased border sharp and inside the card.
    const QRectF card = QRectF(cardRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(focused ? theme.primary : theme.erp.border, kBorder));
    painter->setBrush(theme.surface);
    painter->drawRoundedRect(card, ErpRadius::card, ErpRadius::card);
    paintContent(*painter, option, contentRect(option.rect), index.row());
    painter->restore();
}

/*
 * Paints the frame shared by card rows and leaves the inside to the subclass. sizeHint() adds the
 * same outline, padding and gap that contentRect() takes off, so the height a subclass reports in
 * contentHeight() is the height paintContent() gets back.
 */
#include "screens/common/card_delegate.h"

#include "controls/pda_status_chip.h"
#include "tokens/theme.h"

#include <QApplication>
#include <QPainter>

namespace {
constexpr int kGap = 10;
constexpr int kBorder = 1;
} // namespace

CardDelegate::CardDelegate(QObject* parent, QMargins padding)
    : QStyledItemDelegate(parent)
    , m_padding(padding) {}

QRect CardDelegate::cardRect(const QRect& row) {
    return row.adjusted(0, 0, 0, -kGap);
}

QRect CardDelegate::contentRect(const QRect& row, const QMargins& padding) {
    return cardRect(row).adjusted(kBorder, kBorder, -kBorder, -kBorder).marginsRemoved(padding);
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // With the default padding and content 40 high this gives 2 + 12 + 40 + 12 + 10 = 76.
    // contentRect() then takes off 10, 2 and 24, which leaves 40 again.
    return {option.rect.width(), 2 * kBorder + m_padding.top() + contentHeight() + m_padding.bottom() + kGap};
}

void CardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    // Subclasses index their data by row without a check of their own, so a row past rowCount()
    // has to stop here.
    if (!index.isValid() || index.row() >= rowCount())
        return;
    const ErpTheme& theme = ErpThemeContext::theme();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool focused = option.state.testFlag(QStyle::State_HasFocus);
    // A pen one unit wide is centred on its path; the half-unit inset keeps the whole outline
    // inside the card.
    const QRectF card = QRectF(cardRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(focused ? theme.primary : theme.erp.border, kBorder));
    painter->setBrush(theme.surface);
    painter->drawRoundedRect(card, ErpRadius::card, ErpRadius::card);
    paintContent(*painter, option, contentRect(option.rect), index.row());
    painter->restore();
}

const QPixmap& CardDelegate::statusChipImage(const QString& status, const QString& statusText) const {
    // A status code holds no line break, so the pair cannot stand for another.
    const QString key = statusText.isEmpty() ? status : status + u'\n' + statusText;
    auto found = m_chips.constFind(key);
    if (found == m_chips.constEnd()) {
        PdaStatusChip chip(status, statusText);
        // The chip is never shown, so its style has to be applied by hand before sizeHint() is
        // asked.
        chip.ensurePolished();
        chip.resize(chip.sizeHint());
        const qreal ratio = qApp->devicePixelRatio();
        // Sized in device pixels: a 60 x 24 chip at ratio 2 gets 120 x 48 pixels and still draws
        // as 60 x 24.
        QPixmap image(chip.size() * ratio);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        // The pill alone, without the window background a lone widget gets.
        chip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        found = m_chips.insert(key, image);
    }
    // Refers into the hash, where a later insert may move it; copy the pixmap to keep it.
    return *found;
}

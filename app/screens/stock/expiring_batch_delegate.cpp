/*
 * Paints one expiring batch into the content area of a card, reading the batch by row from the
 * screen state's model. contentHeight() and paintContent() measure with the same fonts and gaps,
 * so a change to the layout has to be made in both. The state is held by reference and must
 * outlive the delegate.
 */
#include "screens/stock/expiring_batch_delegate.h"

#include "tokens/theme.h"
#include "tokens/typography.h"

#include <QPainter>

#include <algorithm>

namespace {
constexpr int kLineGap = 4;
constexpr int kGap = 12;
constexpr int kBorder = 1;

QFont titleFont() {
    return ErpText::font(15, 600);
}

QFont subtitleFont() {
    return ErpText::font(12);
}

QFont quantityFont() {
    return ErpText::font(15, 700);
}
} // namespace

ExpiringBatchDelegate::ExpiringBatchDelegate(const ExpiringScreenState& state, QObject* parent)
    : CardDelegate(parent)
    , m_state(state) {}

int ExpiringBatchDelegate::contentHeight() const {
    // Two lines for the subtitle: a long batch number pushes the date onto the second.
    return QFontMetrics(titleFont()).lineSpacing() + kLineGap +
           2 * QFontMetrics(subtitleFont()).lineSpacing();
}

void ExpiringBatchDelegate::paintContent(QPainter& painter, const QStyleOptionViewItem& option,
                                         const QRect& content, int row) const {
    const ExpiringBatch& batch = m_state.batches().at(row);
    const ErpTheme& theme = ErpThemeContext::theme();
    const ErpSemanticColors& erp = theme.erp;

    if (batch.expired) {
        // Over the plain card, keeping the keyboard's outline on the current row.
        const QRectF card = QRectF(CardDelegate::cardRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool focused = option.state.testFlag(QStyle::State_HasFocus);
        // The fill covers the whole card, so the outline is drawn again with it.
        painter.setPen(QPen(focused ? theme.primary : erp.border, kBorder));
        painter.setBrush(erp.dangerSoft);
        painter.drawRoundedRect(card, ErpRadius::card, ErpRadius::card);
    }

    // The quantity shares the title's line, so the batch, its state and its
    // date below have the card's whole width on a handheld.
    const QFontMetrics titleMetrics(titleFont());
    const QRect titleLine(content.left(), content.top(), content.width(), titleMetrics.lineSpacing());
    const QString quantity = expiringQuantityText(batch);
    const QFontMetrics quantityMetrics(quantityFont());
    const int quantityWidth = quantityMetrics.horizontalAdvance(quantity);
    painter.setFont(quantityFont());
    painter.setPen(batch.expired ? erp.danger : theme.onSurface);
    painter.drawText(titleLine, Qt::AlignRight | Qt::AlignVCenter, quantity);
    // The title gets what the quantity leaves: with 300 pixels of content and a quantity 60 wide,
    // 300 - 60 - 12 = 228. A very long quantity gives 0 rather than a negative width.
    const int room = std::max(0, content.width() - quantityWidth - kGap);

    const QRect title(content.left(), content.top(), room, titleMetrics.lineSpacing());
    painter.setFont(titleFont());
    painter.setPen(theme.onSurface);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(batch.name, Qt::ElideRight, room));

    const QFontMetrics subtitleMetrics(subtitleFont());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a title at top 10 and
    // 20 high ends at 29, and the subtitle starts at 29 + 1 + 4 = 34.
    const QRect subtitle(content.left(), title.bottom() + 1 + kLineGap, content.width(),
                         2 * subtitleMetrics.lineSpacing());
    painter.setFont(subtitleFont());
    painter.setPen(batch.expired ? erp.danger : erp.warning);
    painter.drawText(subtitle, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, expiringSubtitle(batch));
}

/*
 * Draws a location card and handles the mouse on it. One rectangle, computed from the row's
 * rectangle, places the printer button for painting, for taps and for the tooltip, so the three
 * agree on where it lies. A left release inside it stores a flag and emits the print signal; the
 * view's activation handler then reads and clears that flag to tell a button tap from a card tap.
 * Other events go on to the base class.
 */
#include "screens/locations/location_delegate.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/icon.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
constexpr int kLeadIcon = 28;
constexpr int kButton = 40;
constexpr int kButtonIcon = 22;
constexpr int kGap = 12;
constexpr int kLineGap = 4;

QFont codeFont() {
    return ErpText::font(16, 700);
}

QFont subtitleFont() {
    return ErpText::font(12);
}

QString printTip() {
    return u"打印标签"_s;
}
} // namespace

LocationDelegate::LocationDelegate(const LocationScreenState& state, QObject* parent)
    : CardDelegate(parent)
    , m_state(state) {}

// The tallest of the two text lines together, the button and the icon decides. With line spacings
// of 22 and 16 the text needs 22 + 4 + 16 = 42 and beats the button's 40; with smaller fonts the
// button sets the height. paintContent() repeats this sum to centre the text, so change both
// together.
int LocationDelegate::contentHeight() const {
    const int text =
        QFontMetrics(codeFont()).lineSpacing() + kLineGap + QFontMetrics(subtitleFont()).lineSpacing();
    return std::max({text, kButton, kLeadIcon});
}

QRect LocationDelegate::printButtonRect(const QRect& row) const {
    const QRect content = contentRect(row);
    // QRect::right() is left + width - 1, hence the + 1. Content from x = 16 and 300 wide has
    // right() = 315, so the button starts at 276 and its last pixel column is 315.
    return QRect(content.right() + 1 - kButton, content.top() + (content.height() - kButton) / 2, kButton,
                 kButton);
}

bool LocationDelegate::takeButtonTap() {
    return std::exchange(m_buttonTapped, false);
}

bool LocationDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease && index.isValid()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            printButtonRect(option.rect).contains(mouse->position().toPoint())) {
            // Set before the signal, so that a slot that runs at once already finds the tap marked
            // as the button's.
            m_buttonTapped = true;
            Q_EMIT printRequested(index.row());
            return true;
        }
    }
    return CardDelegate::editorEvent(event, model, option, index);
}

bool LocationDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && printButtonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), printTip(), view);
        return true;
    }
    return CardDelegate::helpEvent(event, view, option, index);
}

void LocationDelegate::paintContent(QPainter& painter, const QStyleOptionViewItem& option,
                                    const QRect& content, int row) const {
    const Location& location = m_state.locations().at(row);
    const ErpTheme& theme = ErpThemeContext::theme();

    const QRect lead(content.left(), content.top() + (content.height() - kLeadIcon) / 2, kLeadIcon,
                     kLeadIcon);
    painter.setFont(iconFont(kLeadIcon));
    painter.setPen(theme.primary);
    painter.drawText(lead, Qt::AlignCenter, iconGlyph(u"grid_view"));

    const QRect button = printButtonRect(option.rect);
    painter.setFont(iconFont(kButtonIcon));
    painter.setPen(theme.erp.textMuted);
    painter.drawText(button, Qt::AlignCenter, iconGlyph(u"print"));

    const int left = lead.right() + 1 + kGap;
    // For content 300 wide from x = 16, the text starts at 16 + 28 + 12 = 56 and gets 276 - 12 -
    // 56 = 208 pixels. A card too narrow for any text gives 0, not a negative width.
    const int width = std::max(0, button.left() - kGap - left);
    const QFontMetrics codeMetrics(codeFont());
    const QFontMetrics subtitleMetrics(subtitleFont());
    const int textHeight = codeMetrics.lineSpacing() + kLineGap + subtitleMetrics.lineSpacing();
    const int top = content.top() + (content.height() - textHeight) / 2;

    painter.setFont(codeFont());
    painter.setPen(theme.onSurface);
    const QString code = location.code.isEmpty() ? u"-"_s : location.code;
    painter.drawText(QRect(left, top, width, codeMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                     codeMetrics.elidedText(code, Qt::ElideRight, width));

    painter.setFont(subtitleFont());
    painter.setPen(theme.erp.textSubtle);
    painter.drawText(
        QRect(left, top + codeMetrics.lineSpacing() + kLineGap, width, subtitleMetrics.lineSpacing()),
        Qt::AlignLeft | Qt::AlignVCenter,
        subtitleMetrics.elidedText(LocationScreenState::subtitleOf(location), Qt::ElideRight, width));
}

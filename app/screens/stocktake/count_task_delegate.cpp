/*
 * Paints a task card straight into a list row, without widgets per task. The rectangles are worked
 * out from the two ends inwards: the icon box sits at the left, the button at the right, and the
 * name and details share what remains. startButtonRect() and paintContent() both go through
 * startButtonIn(), so the area reported for the button is the area painted. The fonts come from
 * small helpers for the same reason: measuring and drawing must use the same ones.
 */
#include "screens/stocktake/count_task_delegate.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/icon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The measures of the card's content as the kit's widgets would lay it out.
constexpr QMargins kPadding{14, 12, 12, 12};
constexpr int kIconBox = 40;
constexpr int kIconRadius = 10;
constexpr int kIconGlyph = 22;
constexpr int kSpacing = 12;
constexpr int kLineGap = 4;
constexpr int kMetaIcon = 14;
constexpr int kMetaIconGap = 4;
constexpr int kButtonHeight = 48;
constexpr int kButtonPadding = 16;
constexpr int kButtonRadius = 8;

const QString& startLabel() {
    static const QString label = u"开始"_s;
    return label;
}

QFont nameFont() {
    return ErpText::font(15, 600);
}

QFont metaFont() {
    return ErpText::micro().font;
}

QFont buttonFont() {
    return ErpText::button().font;
}

// The second line is at least as tall as its icon, even when the small font is lower than 14.
// paintContent() repeats this sum line by line, so a change here is needed there too.
int textBlockHeight() {
    return QFontMetrics(nameFont()).lineSpacing() + kLineGap +
           std::max(kMetaIcon, QFontMetrics(metaFont()).lineSpacing());
}

// Centred vertically in `area`, `height` tall.
QRect centredIn(const QRect& area, int left, int width, int height) {
    return {left, area.top() + (area.height() - height) / 2, width, height};
}

QRect startButtonIn(const QRect& content) {
    // The button is as wide as its label plus padding on both sides. A label 30 wide gives 62; in
    // content whose right() is 299 the button starts at 299 + 1 - 62 = 238.
    const int width = QFontMetrics(buttonFont()).horizontalAdvance(startLabel()) + 2 * kButtonPadding;
    return centredIn(content, content.right() + 1 - width, width, kButtonHeight);
}
} // namespace

// The task list is held by reference and must outlive the delegate.
CountTaskDelegate::CountTaskDelegate(const TaskListScreenState::Tasks& tasks, QObject* parent)
    : CardDelegate(parent, kPadding)
    , m_tasks(tasks) {}

QRect CountTaskDelegate::startButtonRect(const QRect& row) {
    // Uses the same kPadding the constructor hands to the base class; different values would shift
    // this rectangle away from the drawn button.
    return startButtonIn(contentRect(row, kPadding));
}

int CountTaskDelegate::contentHeight() const {
    // The tallest of the three columns decides, so the result is never below the button's 48.
    return std::max({kIconBox, kButtonHeight, textBlockHeight()});
}

int CountTaskDelegate::rowCount() const {
    return m_tasks.rowCount();
}

void CountTaskDelegate::paintContent(QPainter& painter, const QStyleOptionViewItem& option,
                                     const QRect& content, int row) const {
    const CountTask& task = m_tasks.at(row);
    const ErpTheme& theme = ErpThemeContext::theme();
    const QRect icon = centredIn(content, content.left(), kIconBox, kIconBox);
    // Without a pen the rounded box is filled with no outline; the pen comes back for the glyph,
    // which is drawn as text.
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(theme.primary, 0.12));
    painter.drawRoundedRect(icon, kIconRadius, kIconRadius);
    painter.setFont(iconFont(kIconGlyph));
    painter.setPen(theme.primary);
    painter.drawText(icon, Qt::AlignCenter, iconGlyph(u"fact_check"));

    const QRect button = startButtonIn(content);
    // Hovering anywhere on the row lightens the button, since the whole card acts as one target.
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hovered ? theme.primary.lighter(112) : theme.primary);
    painter.drawRoundedRect(button, kButtonRadius, kButtonRadius);
    painter.setFont(buttonFont());
    painter.setPen(theme.onPrimary);
    painter.drawText(button, Qt::AlignCenter, startLabel());

    const int textLeft = icon.right() + 1 + kSpacing;
    // What is left between icon and button, less a gap on each side. In content from 0 to 299 with
    // the button at 238, the text starts at 52 and is 238 - 12 - 52 = 174 wide. A very narrow row
    // gives 0 instead of a negative width.
    const int textWidth = std::max(0, button.left() - kSpacing - textLeft);
    const QFontMetrics nameMetrics(nameFont());
    const QRect block = centredIn(content, textLeft, textWidth, textBlockHeight());
    const QRect nameLine(block.left(), block.top(), textWidth, nameMetrics.lineSpacing());
    painter.setFont(nameFont());
    painter.setPen(theme.onSurface);
    painter.drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(task.name, Qt::ElideRight, textWidth));

    const QFontMetrics metaMetrics(metaFont());
    QRect metaLine(block.left(), nameLine.bottom() + 1 + kLineGap, textWidth,
                   std::max(kMetaIcon, metaMetrics.lineSpacing()));
    if (task.warehouseName) {
        const QRect glyph = centredIn(metaLine, metaLine.left(), kMetaIcon, kMetaIcon);
        painter.setFont(iconFont(kMetaIcon));
        painter.setPen(theme.erp.textMuted);
        painter.drawText(glyph, Qt::AlignCenter, iconGlyph(u"warehouse"));
        // setLeft() moves the left edge and keeps the right one, so the text loses the 14 + 4 the
        // icon takes: 174 becomes 156, and the eliding below uses that width.
        metaLine.setLeft(glyph.right() + 1 + kMetaIconGap);
    }
    painter.setFont(metaFont());
    painter.setPen(theme.erp.textMuted);
    painter.drawText(metaLine, Qt::AlignLeft | Qt::AlignVCenter,
                     metaMetrics.elidedText(countTaskMeta(task), Qt::ElideRight, metaLine.width()));
}

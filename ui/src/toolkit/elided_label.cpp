/*
 * Draws plain text in at most a given number of lines and marks cut text with an ellipsis.
 * layoutText() does the breaking and is shared by painting, the height calculation and the
 * queries, so they agree for the same width and font. It caches nothing: a change of text, font or
 * line limit only has to request new geometry and a repaint.
 */
#include "toolkit/elided_label.h"

#include "toolkit/accessible_roles.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

ElidedLabel::ElidedLabel(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_maxLines(std::max(1, maxLines)) {
    // A single line keeps a fixed height. With more lines the height depends on the width, so the
    // policy must let a layout change it; setMaxLines() repeats this choice.
    setSizePolicy(QSizePolicy::Preferred, m_maxLines > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    installAccessibleRoles();
    setAccessibleName(text);
}

void ElidedLabel::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedLabel::setMaxLines(int lines) {
    // The limit is at least one, since layoutText() spots the last line by counting up to it.
    m_maxLines = std::max(1, lines);
    setSizePolicy(QSizePolicy::Preferred, m_maxLines > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    updateGeometry();
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    // Alignment moves the lines but does not change the size, so no new geometry is requested.
    update();
}

// Breaks each paragraph at the width until the text or the line limit runs out. The result has the
// lines ready to draw, and elided tells whether any text was left out.
ElidedLabel::Laid ElidedLabel::layoutText(int width) const {
    Laid laid;
    const QFontMetrics metrics(font());
    // A margin-reduced width can be zero or negative; Qt's line layout gets at least one pixel.
    width = std::max(width, 1);
    const QStringList paragraphs = m_text.split(u'\n');
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            const QString piece = paragraph.mid(line.textStart(), line.textLength());
            const bool lastAllowed = laid.lines.size() + 1 == m_maxLines;
            // Text is left over if this paragraph goes on or another one follows. With a limit of
            // 1, "a\nb" is cut after "a" although that paragraph fits.
            const bool moreText =
                line.textStart() + line.textLength() < paragraph.size() || p + 1 < paragraphs.size();
            if (lastAllowed && moreText) {
                // The appended ellipsis covers the case where the line fits but later paragraphs
                // are dropped: "a\nb" with a limit of 1 shows "a…". If the rest is too wide,
                // elidedText() shortens it and puts the ellipsis at the cut.
                const QString rest = paragraph.mid(line.textStart()) + u'…';
                laid.lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
                laid.elided = true;
                layout.endLayout();
                return laid;
            }
            // Drops the space at which the line was broken, so that it does not shift centred or
            // right-aligned text.
            laid.lines.append(piece.endsWith(u' ') ? piece.chopped(1) : piece);
        }
        layout.endLayout();
        if (paragraph.isEmpty())
            laid.lines.append(QString());
    }
    if (laid.lines.isEmpty())
        laid.lines.append(QString());
    return laid;
}

QString ElidedLabel::displayedText() const {
    return layoutText(contentsRect().width()).lines.join(u'\n');
}

bool ElidedLabel::isElided() const {
    return layoutText(contentsRect().width()).elided;
}

// Asks for the width at which no paragraph has to wrap, including paragraphs beyond the line
// limit. Three paragraphs with a limit of 2 give the widest of the three and a height of two
// lines.
QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    int lines = 0;
    for (const QString& paragraph : m_text.split(u'\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(paragraph));
        ++lines;
    }
    const QMargins m = contentsMargins();
    return {widest + 1 + m.left() + m.right(),
            metrics.lineSpacing() * std::min(lines, m_maxLines) + m.top() + m.bottom()};
}

// Room for two ellipses on one line, so a layout can squeeze the label far below its text width.
QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    return {metrics.horizontalAdvance(u'…') * 2 + m.left() + m.right(),
            metrics.lineSpacing() + m.top() + m.bottom()};
}

// The margins come off before the text is laid out and go back on the height, matching the
// contents rectangle used for painting.
int ElidedLabel::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const auto laid = layoutText(width - m.left() - m.right());
    return QFontMetrics(font()).lineSpacing() * int(laid.lines.size()) + m.top() + m.bottom();
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QRect area = contentsRect();
    const auto laid = layoutText(area.width());
    const QFontMetrics metrics(font());
    const int total = metrics.lineSpacing() * int(laid.lines.size());
    int y = area.top();
    // Moves the whole block, not the single lines: one 20 pixel line in a 50 pixel area starts 15
    // pixels down. Top alignment needs no shift.
    if (m_alignment & Qt::AlignVCenter)
        y += (area.height() - total) / 2;
    else if (m_alignment & Qt::AlignBottom)
        y += area.height() - total;
    const Qt::Alignment horizontal = m_alignment & Qt::AlignHorizontal_Mask;
    for (const QString& line : laid.lines) {
        painter.drawText(QRect(area.left(), y, area.width(), metrics.lineSpacing()),
                         horizontal | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

// Line breaks and hints both depend on the font, so the parent layout must ask again.
void ElidedLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

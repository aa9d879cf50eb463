/*
 * Imitates a printer's bitmap font with a system font by centring each character in a cell of
 * fixed size. Positions come from the cell widths and not from the font's own metrics, so the
 * layout stays the same whichever face is installed.
 */
#include "printer_glyphs.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QFont cellFont(const DotFont& font, bool bold) {
    QFont face;
    // A CJK face with monospaced Latin first; the others the theme falls back to.
    face.setFamilies({u"Noto Sans Mono CJK SC"_s, u"Noto Sans CJK SC"_s, u"Source Han Sans SC"_s,
                      u"WenQuanYi Zen Hei Mono"_s, u"PingFang SC"_s, u"Microsoft YaHei"_s,
                      u"DejaVu Sans Mono"_s});
    face.setStyleHint(QFont::Monospace);
    face.setStyleStrategy(QFont::NoAntialias);
    // Leaves an eighth of the cell free around the face: a height of 24 gives 21 pixels. A pixel
    // size must be above zero, hence the lower bound.
    face.setPixelSize(std::max(1, font.height - font.height / 8));
    face.setBold(bold);
    return face;
}

} // namespace

int DotFont::width(const QString& text) const {
    int total = 0;
    // Counting code points gives a character stored as a surrogate pair one cell, not two.
    for (const char32_t codePoint : text.toUcs4())
        total += cellWidth(codePoint);
    return total;
}

int PrinterGlyphs::draw(QPainter& painter, QPoint topLeft, const QString& text, const DotFont& font, int xMul,
                        int yMul, bool bold) {
    xMul = std::max(1, xMul);
    yMul = std::max(1, yMul);
    painter.save();
    painter.setFont(cellFont(font, bold));
    painter.setPen(Qt::black);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    int x = 0;
    for (const char32_t codePoint : text.toUcs4()) {
        const int cell = font.cellWidth(codePoint);
        if (codePoint != U' ') {
            painter.save();
            // x counts unmagnified dots and is multiplied only here and in the result. With 12/24
            // cells and xMul 2, "A中" starts its second character at 24 and returns 72.
            painter.translate(topLeft.x() + x * xMul, topLeft.y());
            painter.scale(xMul, yMul);
            const char32_t one[] = {codePoint};
            painter.drawText(QRect(0, 0, cell, font.height), Qt::AlignCenter, QString::fromUcs4(one, 1));
            painter.restore();
        }
        x += cell;
    }
    painter.restore();
    return x * xMul;
}

#pragma once

#include <QPoint>
#include <QString>

class QPainter;

// A printer's bitmap font: every character takes a cell of fixed size, a
// wide one for code points above 127 (Chinese takes two columns), a narrow
// one for any other.
struct DotFont {
    int narrowWidth = 12;
    int wideWidth = 24;
    int height = 24;

    int cellWidth(char32_t codePoint) const { return codePoint > 0x7F ? wideWidth : narrowWidth; }
    int width(const QString& text) const;
};

// Draws text into printer cells, one character per cell, magnified by whole
// factors as the printer does. Dots are on or off: no smoothing, as on paper.
class PrinterGlyphs {
public:
    // Returns the width drawn, in dots.
    static int draw(QPainter& painter, QPoint topLeft, const QString& text, const DotFont& font, int xMul = 1,
                    int yMul = 1, bool bold = false);
};

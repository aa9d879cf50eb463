#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The two receipt widths the operator can choose. The persisted form is the
// value's name ("mm58", "mm80").
enum class PaperSize { mm58, mm80 };

int charsPerLine(PaperSize paper);
QString paperLabel(PaperSize paper);
QString paperSizeName(PaperSize paper);
// "mm80" selects 80 mm; anything else (nothing stored included) 58 mm.
PaperSize paperSizeFromName(const QString& name);

enum class PrintAlign { left, center, right };

// Columns a receipt printer gives the text: two for every code point above
// 127, one for any other (a surrogate pair is one code point).
int displayWidth(const QString& text);

// Accumulates an ESC/POS receipt whose width is given in character columns.
// Every operation but build() appends and returns the builder, so calls chain.
class EscPosBuilder {
public:
    explicit EscPosBuilder(int charsPerLine);

    int charsPerLine() const { return m_charsPerLine; }

    EscPosBuilder& init();
    EscPosBuilder& align(PrintAlign alignment);
    EscPosBuilder& bold(bool on);
    // Magnification factors; the printer knows 1 to 8 in each direction.
    EscPosBuilder& size(int w = 1, int h = 1);
    // The text cut to the paper width (no mark at the cut), then a line feed.
    EscPosBuilder& line(const QString& text);
    // The value flush right on the key's line, or on a line of its own,
    // indented by two spaces, when both do not fit with a gap between them.
    EscPosBuilder& kv(const QString& key, const QString& value);
    EscPosBuilder& divider(const QString& ch);
    EscPosBuilder& feed();
    EscPosBuilder& cut();

    QByteArray build() const { return m_bytes; }

private:
    int m_charsPerLine;
    QByteArray m_bytes;
};

// Accumulates the command lines of a TSPL label whose size is given in
// millimetres. Label text goes out as UTF-8 whatever the receipt encoding.
class TsplBuilder {
public:
    TsplBuilder(int widthMm, int heightMm);

    int widthMm() const { return m_widthMm; }
    int heightMm() const { return m_heightMm; }

    TsplBuilder& init();
    TsplBuilder& text(const QString& content, int x, int y);
    // A Code 128 barcode `height` dots tall; `readable`: the printer prints
    // the content in small type under the bars.
    TsplBuilder& barcode(const QString& content, int x, int y, int height, bool readable = true);

    // The lines joined and ended with CR LF, as UTF-8.
    QByteArray build() const;

    // Templates may append raw command lines.
    QStringList lines;

private:
    int m_widthMm;
    int m_heightMm;
};

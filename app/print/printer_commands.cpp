#include "print/printer_commands.h"

#include "print/printer_text_encoder.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr char kEsc = 0x1B;
constexpr char kGs = 0x1D;
constexpr char kLineFeed = 0x0A;

// Where the code point starting at `index` ends, a surrogate pair read as one.
qsizetype nextCodePoint(const QString& text, qsizetype index) {
    if (text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return index + 2;
    return index + 1;
}

// Any unit of a code point above 127 is above 127, so its first unit tells.
int widthOf(QChar firstUnit) {
    return firstUnit.unicode() > 0x7F ? 2 : 1;
}

// The longest prefix of `text` that fits in `columns`.
QString truncated(const QString& text, int columns) {
    int used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype next = nextCodePoint(text, end);
        const int width = widthOf(text.at(end));
        if (used + width > columns)
            break;
        used += width;
        end = next;
    }
    return text.left(end);
}

// A control character inside printed text would reach the printer as a
// command (a stray ESC or line break from a product name could change the
// print mode or split a line), so it prints as a space: same width, no effect.
QString withoutControlCharacters(QString text) {
    for (QChar& unit : text)
        if (unit.unicode() < 0x20 || unit.unicode() == 0x7F)
            unit = u' ';
    return text;
}

} // namespace

int charsPerLine(PaperSize paper) {
    return paper == PaperSize::mm80 ? 48 : 32;
}

QString paperLabel(PaperSize paper) {
    return paper == PaperSize::mm80 ? u"80mm 小票"_s : u"58mm 小票"_s;
}

QString paperSizeName(PaperSize paper) {
    return paper == PaperSize::mm80 ? u"mm80"_s : u"mm58"_s;
}

PaperSize paperSizeFromName(const QString& name) {
    return name == u"mm80"_s ? PaperSize::mm80 : PaperSize::mm58;
}

int displayWidth(const QString& text) {
    int width = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype next = nextCodePoint(text, i);
        width += widthOf(text.at(i));
        i = next;
    }
    return width;
}

EscPosBuilder::EscPosBuilder(int charsPerLine)
    : m_charsPerLine(std::max(0, charsPerLine)) {}

EscPosBuilder& EscPosBuilder::init() {
    m_bytes.append(kEsc).append('@');
    return *this;
}

EscPosBuilder& EscPosBuilder::align(PrintAlign alignment) {
    const char n = alignment == PrintAlign::center ? 1 : alignment == PrintAlign::right ? 2 : 0;
    m_bytes.append(kEsc).append('a').append(n);
    return *this;
}

EscPosBuilder& EscPosBuilder::bold(bool on) {
    m_bytes.append(kEsc).append('E').append(char(on ? 1 : 0));
    return *this;
}

EscPosBuilder& EscPosBuilder::size(int w, int h) {
    // Out-of-range factors would spill into the other nibble.
    const int width = std::clamp(w, 1, 8) - 1;
    const int height = std::clamp(h, 1, 8) - 1;
    m_bytes.append(kGs).append('!').append(char((width << 4) | height));
    return *this;
}

EscPosBuilder& EscPosBuilder::line(const QString& text) {
    m_bytes.append(PrinterTextEncoder::encode(truncated(withoutControlCharacters(text), m_charsPerLine)));
    m_bytes.append(kLineFeed);
    return *this;
}

EscPosBuilder& EscPosBuilder::kv(const QString& key, const QString& value) {
    const int gap = m_charsPerLine - displayWidth(key) - displayWidth(value);
    if (gap > 0)
        return line(key + QString(gap, u' ') + value);
    line(key);
    return line(u"  "_s + value);
}

EscPosBuilder& EscPosBuilder::divider(const QString& ch) {
    return line(ch.repeated(m_charsPerLine));
}

EscPosBuilder& EscPosBuilder::feed() {
    m_bytes.append(kEsc).append('d').append(char(4));
    return *this;
}

EscPosBuilder& EscPosBuilder::cut() {
    m_bytes.append(kGs).append('V').append('B').append(char(0));
    return *this;
}

namespace {

bool hasNonAscii(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar unit) { return unit.unicode() > 0x7F; });
}

// Each command is one line and its strings end at the next double quote, so
// neither a line break nor a quote may come through from label content.
QString tsplTextContent(const QString& content) {
    QString safe = withoutControlCharacters(content);
    safe.replace(u'"', u'\'');
    return safe;
}

QString tsplBarcodeContent(QString content) {
    content.removeIf(
        [](QChar unit) { return unit == u'"' || unit.unicode() < 0x20 || unit.unicode() == 0x7F; });
    return content;
}

} // namespace

TsplBuilder::TsplBuilder(int widthMm, int heightMm)
    : m_widthMm(widthMm)
    , m_heightMm(heightMm) {}

TsplBuilder& TsplBuilder::init() {
    lines << u"SIZE %1 mm,%2 mm"_s.arg(m_widthMm).arg(m_heightMm) << u"GAP 2 mm,0 mm"_s << u"DIRECTION 1"_s
          << u"SPEED 4"_s << u"DENSITY 8"_s << u"CLS"_s;
    return *this;
}

TsplBuilder& TsplBuilder::text(const QString& content, int x, int y) {
    // The printer's built-in Chinese font; "0" is its plain Latin font.
    const QString font = hasNonAscii(content) ? u"TSS24.BF2"_s : u"0"_s;
    lines << u"TEXT %1,%2,\"%3\",0,1,1,\"%4\""_s.arg(x).arg(y).arg(font, tsplTextContent(content));
    return *this;
}

TsplBuilder& TsplBuilder::barcode(const QString& content, int x, int y, int height, bool readable) {
    lines << u"BARCODE %1,%2,\"128\",%3,%4,0,2,4,\"%5\""_s.arg(x)
                 .arg(y)
                 .arg(height)
                 .arg(readable ? 1 : 0)
                 .arg(tsplBarcodeContent(content));
    return *this;
}

QByteArray TsplBuilder::build() const {
    return (lines.join(u"\r\n"_s) + u"\r\n"_s).toUtf8();
}

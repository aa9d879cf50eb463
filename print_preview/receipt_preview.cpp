/*
 * Draws an ESC/POS job in two steps: a reader turns the bytes into a list of bands (printed lines,
 * feeds and cuts), then the renderer stacks the bands from top to bottom. The reader walks the job
 * once, keeping a current style, which commands change, and a current line, which text fills. The
 * image can only be created once the bands are known, as its height is their sum plus the margins.
 * The guess of the paper width uses the same reader, so both measure text alike.
 */
#include "receipt_preview.h"

#include "printer_glyphs.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr char kLineFeed = 0x0A;
constexpr char kEsc = 0x1B;
constexpr char kFs = 0x1C;
constexpr char kGs = 0x1D;

constexpr int kCellHeight = 24;
// The gap the printer leaves between lines at its default line spacing.
constexpr int kLineGap = 6;
// Blank paper in dots, added both above the first band and below the last.
constexpr int kMargin = 12;

// Narrow cells are 12 dots and wide ones 24, so 32 columns make 384 dots.
const DotFont kFont{ReceiptPreview::kDotsPerColumn, 2 * ReceiptPreview::kDotsPerColumn, kCellHeight};

enum class Align { left, center, right };

// What the commands seen so far have set. The defaults are also the state that ESC @ returns to.
struct Style {
    Align align = Align::left;
    bool bold = false;
    int xMul = 1;
    int yMul = 1;
};

// A stretch of text in one style. It keeps its own copy of the style, so a line can mix sizes and
// weights.
struct Run {
    QString text;
    bool bold = false;
    int xMul = 1;
    int yMul = 1;

    int width() const { return kFont.width(text) * xMul; }
};

// One band of paper: a printed line, blank feed or a cut.
struct Band {
    // Only a line has runs. The height of a line includes the gap below it.
    enum Kind { line, feed, cut } kind = line;
    QList<Run> runs;
    Align align = Align::left;
    int height = 0;

    int width() const {
        int total = 0;
        for (const Run& run : runs)
            total += run.width();
        return total;
    }
};

// Reads the job's commands and text into bands, wrapping text that runs past
// the paper's edge onto the next line as the printer does.
class ReceiptReader {
public:
    // The job is held by reference and must outlive the reader. The encoding is settled once from
    // the whole job; judged piece by piece, a short text could be taken for another encoding than
    // its neighbours.
    ReceiptReader(const QByteArray& job, int paperDots, PrinterTextEncoding encoding)
        : m_job(job)
        , m_paperDots(paperDots)
        , m_encoding(encoding == PrinterTextEncoding::detect ? jobtext::detect(job) : encoding) {}

    QList<Band> read() {
        // Bytes are gathered until a control byte arrives, so that a multi-byte character is
        // decoded whole.
        QByteArray text;
        const auto flushText = [&] {
            if (!text.isEmpty())
                addText(jobtext::decode(std::exchange(text, {}), m_encoding));
        };
        for (m_at = 0; m_at < m_job.size();) {
            const char byte = m_job.at(m_at);
            if (byte != kLineFeed && byte != kEsc && byte != kGs && byte != kFs) {
                // Other control bytes, such as a carriage return or a tab, are dropped.
                if (quint8(byte) >= 0x20)
                    text.append(byte);
                ++m_at;
                continue;
            }
            // Has to come before the command is handled: the waiting text belongs to the style in
            // force before it.
            flushText();
            ++m_at;
            if (byte == kLineFeed)
                endLine(true);
            else if (byte == kEsc)
                escCommand();
            else if (byte == kGs)
                gsCommand();
            else
                fsCommand();
        }
        // A job need not end in a line feed; whatever is still waiting becomes the last line.
        flushText();
        endLine(false);
        return m_bands;
    }

private:
    // Past the end this gives 0, so a command cut short acts as if its parameter were zero.
    int next() { return m_at < m_job.size() ? quint8(m_job.at(m_at++)) : 0; }
    void skip(int count) { m_at = std::min(m_job.size(), m_at + count); }

    void escCommand() {
        const int command = next();
        switch (command) {
        case '@':
            endLine(false);
            m_style = {};
            break;
        case 'a': {
            const int n = next();
            // Both the number 1 and the digit "1" are accepted. A line takes the alignment in
            // force when it ends, not when its text began.
            m_style.align = (n == 1 || n == '1')   ? Align::center
                            : (n == 2 || n == '2') ? Align::right
                                                   : Align::left;
            break;
        }
        case 'E':
        case 'G':
            // Only the lowest bit counts, so 1 and the digit "1" switch bold on, 0 and the digit
            // "0" off.
            m_style.bold = (next() & 1) != 0;
            break;
        case '!': {
            // One byte sets weight and size together: 0x38 means bold, double height and double
            // width, and 0 clears all three.
            const int n = next();
            m_style.bold = (n & 0x08) != 0;
            m_style.yMul = (n & 0x10) ? 2 : 1;
            m_style.xMul = (n & 0x20) ? 2 : 1;
            break;
        }
        case 'd':
            endLine(false);
            // Feeds whole lines of normal height: 3 gives 3 x 30 = 90 dots, whatever magnification
            // is set.
            feed(next() * lineHeight(1));
            break;
        case 'J':
            endLine(false);
            feed(next());
            break;
        // Takes no parameter; falling into the default would swallow the first byte of the text
        // after it.
        case '2':
            break;
        default:
            // Every other command this printer knows takes one parameter byte.
            skip(1);
        }
    }

    void gsCommand() {
        const int command = next();
        switch (command) {
        case '!': {
            const int n = next();
            // The high half holds the width and the low half the height, each one less than the
            // factor: 0x11 doubles both, and the masks keep the factors between 1 and 8.
            m_style.xMul = ((n >> 4) & 0x07) + 1;
            m_style.yMul = (n & 0x07) + 1;
            break;
        }
        case 'V': {
            const int mode = next();
            // The order matters: waiting text is printed above the cut, then the optional feed,
            // then the cut itself.
            endLine(false);
            if (mode == 'A' || mode == 'B' || mode == 65 || mode == 66)
                feed(next());
            Band cut;
            cut.kind = Band::cut;
            cut.height = kCellHeight;
            m_bands.append(cut);
            break;
        }
        // These carry a two-byte number; skipping only one would leave the other to be read as
        // text or as a command.
        case 'L':
        case 'W':
            skip(2);
            break;
        default:
            skip(1);
        }
    }

    void fsCommand() {
        const int command = next();
        // Chinese mode on and off take no parameter.
        if (command != '&' && command != '.')
            skip(1);
    }

    void addText(const QString& text) {
        Run run{{}, m_style.bold, m_style.xMul, m_style.yMul};
        for (const char32_t codePoint : text.toUcs4()) {
            const int cell = kFont.cellWidth(codePoint) * run.xMul;
            // With 384 dots of paper and 31 narrow characters set (372), a wide one would reach
            // 396 and starts a new line. The test for a non-empty line lets a character wider than
            // the paper stand alone, without an empty line before it.
            if (m_lineWidth + cell > m_paperDots && m_lineWidth > 0) {
                appendRun(std::exchange(run.text, {}));
                endLine(true);
            }
            const char32_t one[] = {codePoint};
            run.text += QString::fromUcs4(one, 1);
            m_lineWidth += cell;
        }
        appendRun(run.text);
    }

    void appendRun(const QString& text) {
        // Keeping empty runs out lets an empty run list mean that nothing is waiting to be
        // printed.
        if (text.isEmpty())
            return;
        m_line.runs.append({text, m_style.bold, m_style.xMul, m_style.yMul});
    }

    // 30 dots for normal text and 54 for double height: the gap is not magnified.
    static int lineHeight(int yMul) { return kCellHeight * yMul + kLineGap; }

    // A line feed prints even an empty line; other commands only print what
    // is waiting.
    void endLine(bool evenEmpty) {
        if (m_line.runs.isEmpty() && !evenEmpty)
            return;
        // An empty line has no run to measure, so it takes the current style's height; otherwise
        // the tallest run decides.
        int tallest = m_line.runs.isEmpty() ? m_style.yMul : 1;
        for (const Run& run : std::as_const(m_line.runs))
            tallest = std::max(tallest, run.yMul);
        m_line.kind = Band::line;
        m_line.align = m_style.align;
        m_line.height = lineHeight(tallest);
        // Leaves a fresh line behind. The width has to be reset with it, or the next line would
        // wrap too early.
        m_bands.append(std::exchange(m_line, {}));
        m_lineWidth = 0;
    }

    void feed(int dots) {
        if (dots <= 0)
            return;
        Band blank;
        blank.kind = Band::feed;
        blank.height = dots;
        m_bands.append(blank);
    }

    const QByteArray& m_job;
    const int m_paperDots;
    const PrinterTextEncoding m_encoding;
    qsizetype m_at = 0;
    Style m_style;
    Band m_line;
    // Dots taken up on the current line, including characters not yet appended as a run.
    int m_lineWidth = 0;
    QList<Band> m_bands;
};

void drawCut(QPainter& painter, int y, int width) {
    painter.save();
    QPen pen(Qt::black);
    pen.setWidth(2);
    pen.setDashPattern({4, 4});
    painter.setPen(pen);
    painter.drawLine(0, y, width, y);
    painter.restore();
}

} // namespace

QImage ReceiptPreview::render(const QByteArray& escpos, int charsPerLine, PrinterTextEncoding encoding) {
    const int width = std::max(1, charsPerLine) * kDotsPerColumn;
    const QList<Band> bands = ReceiptReader(escpos, width, encoding).read();
    int height = 2 * kMargin;
    for (const Band& band : bands)
        height += band.height;

    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    int top = kMargin;
    for (const Band& band : bands) {
        if (band.kind == Band::cut)
            drawCut(painter, top + band.height / 2, width);
        if (band.kind == Band::line) {
            // On 384 dots, a line of ten narrow characters leaves 264 free, so it starts at 132
            // when centred and at 264 when set right.
            const int free = width - band.width();
            int x = band.align == Align::center ? free / 2 : band.align == Align::right ? free : 0;
            // The bottom edge shared by the line's cells. In a line of height 54, a double-height
            // run starts at the top of the band and a normal one 24 dots lower, so both stand on
            // the same edge.
            const int baseline = top + band.height - kLineGap;
            for (const Run& run : band.runs)
                x += PrinterGlyphs::draw(painter, {x, baseline - kCellHeight * run.yMul}, run.text, kFont,
                                         run.xMul, run.yMul, run.bold);
        }
        top += band.height;
    }
    return image;
}

// Half the largest int stands for endless paper: adding a cell to the line's width then cannot
// overflow.
int ReceiptPreview::guessCharsPerLine(const QByteArray& escpos, PrinterTextEncoding encoding) {
    // Read as if the paper were endless, so no line wraps.
    const QList<Band> bands = ReceiptReader(escpos, std::numeric_limits<int>::max() / 2, encoding).read();
    int widest = 0;
    for (const Band& band : bands)
        widest = std::max(widest, band.width());
    // A line of exactly 384 dots still fits 32 columns; one dot more asks for 48.
    return widest > 32 * kDotsPerColumn ? 48 : 32;
}

/*
 * Turns a TSPL job into a picture in two passes over one parsed command list. The bytes are
 * decoded to text, split into lines, and each line becomes a command word with its parameters. The
 * first pass only looks for the label's size, because the image has to exist before anything can
 * be painted; the second paints the commands in job order, so later ones cover earlier ones.
 * Coordinates stay in printer dots throughout, which are also the image's pixels. Commands with
 * too few parameters for text or barcodes are skipped, and numbers that cannot be read fall back
 * to a default.
 */
#include "label_preview.h"

#include "code128.h"
#include "job_text.h"
#include "printer_glyphs.h"

#include <QHash>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A label with no SIZE prints on whatever is loaded; this is a common one.
constexpr double kDefaultWidthMm = 40;
// Together with the width this gives 320 x 240 dots at 8 dots per millimetre.
constexpr double kDefaultHeightMm = 30;

// The human-readable line under a barcode.
const DotFont kBarcodeTextFont{10, 20, 20};

// The printer's resident fonts, by name. The Chinese font draws Latin at
// half its width; the scalable font "0" is drawn at the Chinese font's size.
DotFont fontNamed(const QString& name) {
    // Each value is narrow width, wide width and height: font "3" draws Latin in cells of 16 x 24
    // dots and Chinese in cells of 32 x 24. Keys must be upper case, because the lookup
    // upper-cases the name first.
    static const QHash<QString, DotFont> fonts{
        {u"1"_s, {8, 16, 12}},         {u"2"_s, {12, 24, 20}},         {u"3"_s, {16, 32, 24}},
        {u"4"_s, {24, 48, 32}},        {u"5"_s, {32, 64, 48}},         {u"6"_s, {14, 28, 19}},
        {u"7"_s, {21, 42, 27}},        {u"8"_s, {14, 28, 25}},         {u"TSS24.BF2"_s, {12, 24, 24}},
        {u"TSS16.BF2"_s, {8, 16, 16}}, {u"TST24.BF2"_s, {12, 24, 24}}, {u"0"_s, {12, 24, 24}},
    };
    // An unknown name still prints, in the 12 x 24 font, so the text does not vanish from the
    // picture.
    return fonts.value(name.toUpper(), DotFont{12, 24, 24});
}

// The parameters after the command word: split at commas outside quotes,
// quotes removed.
QStringList parameters(const QString& rest) {
    QStringList list;
    QString current;
    // Tracks whether the scan is inside quotes, where a comma is content: 10,20,"a,b" gives the
    // three parameters 10, 20 and a,b.
    bool quoted = false;
    for (const QChar c : rest) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u',' && !quoted) {
            list << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    // The last parameter has no comma after it, so it is added here. With a quote left open,
    // everything after that quote ends up in it, commas included.
    list << (quoted ? current : current.trimmed());
    return list;
}

// An index past the end yields an empty string, which fails to parse, so missing and malformed
// parameters both give the fallback. A fraction such as "12.5" does too.
int toInt(const QStringList& list, int index, int fallback = 0) {
    bool ok = false;
    const int value = list.value(index).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// "40 mm", "100 dot" or "1.5" (inches) as dots.
int toDots(const QString& value) {
    QString number = value.trimmed().toLower();
    // A bare number is in inches: "1.5" becomes 1.5 x 25.4 x 8 = 304.8, rounded to 305 dots, while
    // "40 mm" becomes 320.
    double dotsPerUnit = 25.4 * LabelPreview::kDotsPerMm;
    if (number.endsWith(u"mm"_s)) {
        number.chop(2);
        dotsPerUnit = LabelPreview::kDotsPerMm;
    } else if (number.endsWith(u"dot"_s)) {
        number.chop(3);
        dotsPerUnit = 1;
    }
    bool ok = false;
    const double amount = number.trimmed().toDouble(&ok);
    // Zero stands for "no usable size": unreadable, zero and negative amounts all give it, and
    // render() then keeps the default.
    return ok && amount > 0 ? int(std::lround(amount * dotsPerUnit)) : 0;
}

// One line of the job. The name is upper case, so it can be compared directly; the parameters have
// lost their quotes.
struct Command {
    QString name;
    QStringList parameters;
};

QList<Command> commands(const QString& job) {
    QList<Command> list;
    for (QString line : job.split(u'\n')) {
        // Trimming also removes the carriage return left over from CR LF line ends.
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // "SIZE 40 mm,30 mm" splits at its first space only, giving SIZE with "40 mm" and "30 mm".
        // A word on its own gets an empty list, not a list holding one empty string.
        const qsizetype space = line.indexOf(u' ');
        const QString name = (space < 0 ? line : line.left(space)).toUpper();
        list.append({name, space < 0 ? QStringList{} : parameters(line.mid(space + 1))});
    }
    return list;
}

// Draws in the command's own frame: origin at its x,y, turned clockwise by
// its rotation.
void enterFrame(QPainter& painter, int x, int y, int rotation) {
    // Moving before turning makes x,y the pivot. Angles other than the three quarter turns leave
    // the frame upright. The caller has to save and restore the painter, or the next command would
    // inherit this frame.
    painter.translate(x, y);
    if (rotation == 90 || rotation == 180 || rotation == 270)
        painter.rotate(rotation);
}

// TEXT x,y,"font",rotation,xMul,yMul,["alignment",]"content"
void drawText(QPainter& painter, const QStringList& p) {
    // Six fixed parameters and the content. The optional alignment sits between them, so the
    // content is read from the end of the list and not from a fixed index.
    if (p.size() < 7)
        return;
    painter.save();
    enterFrame(painter, toInt(p, 0), toInt(p, 1), toInt(p, 3));
    PrinterGlyphs::draw(painter, {0, 0}, p.last(), fontNamed(p.at(2)), toInt(p, 4, 1), toInt(p, 5, 1));
    painter.restore();
}

// BARCODE x,y,"type",height,readable,rotation,narrow,wide,["alignment",]"content"
void drawBarcode(QPainter& painter, const QStringList& p) {
    // Eight fixed parameters and the content, which again is the last one whether or not an
    // alignment comes before it.
    if (p.size() < 9)
        return;
    const QString type = p.at(2).toUpper();
    if (type != u"128"_s && type != u"128M"_s)
        return;
    const int height = std::max(1, toInt(p, 3));
    const int readable = toInt(p, 4);
    // At least one dot per module, otherwise the bars would have no width.
    const int narrow = std::max(1, toInt(p, 6, 1));
    const QString content = p.last();

    painter.save();
    enterFrame(painter, toInt(p, 0), toInt(p, 1), toInt(p, 5));
    int x = 0;
    bool bar = true;
    // The widths alternate between bar and space, so the flag has to flip on each one, and spaces
    // advance x without painting.
    for (const int modules : code128::moduleWidths(code128::symbols(content.toLatin1()))) {
        if (bar)
            painter.fillRect(x, 0, modules * narrow, height, Qt::black);
        x += modules * narrow;
        bar = !bar;
    }
    // x now holds the full width of the barcode. With a barcode of 200 dots and text of 100, the
    // values 1, 2 and 3 place the text at 0, 50 and 100; other values print no text.
    if (readable >= 1 && readable <= 3) {
        const int textWidth = kBarcodeTextFont.width(content);
        const int textX = readable == 1 ? 0 : readable == 2 ? (x - textWidth) / 2 : x - textWidth;
        PrinterGlyphs::draw(painter, {textX, height + 2}, content, kBarcodeTextFont);
    }
    painter.restore();
}

// BAR x,y,width,height
void drawBar(QPainter& painter, const QStringList& p) {
    painter.fillRect(toInt(p, 0), toInt(p, 1), toInt(p, 2), toInt(p, 3), Qt::black);
}

// BOX x,y,xEnd,yEnd,thickness
void drawBox(QPainter& painter, const QStringList& p) {
    const int left = toInt(p, 0);
    const int top = toInt(p, 1);
    const int right = toInt(p, 2);
    const int bottom = toInt(p, 3);
    // The parameters name two corners, not a size, and the border grows inwards: 10,10,110,60,4
    // puts the bottom strip at y 56 and the right one at x 106.
    const int t = std::max(1, toInt(p, 4, 1));
    painter.fillRect(left, top, right - left, t, Qt::black);
    painter.fillRect(left, bottom - t, right - left, t, Qt::black);
    painter.fillRect(left, top, t, bottom - top, Qt::black);
    painter.fillRect(right - t, top, t, bottom - top, Qt::black);
}

} // namespace

QImage LabelPreview::render(const QByteArray& tspl) {
    const QList<Command> list = commands(jobtext::decode(tspl, PrinterTextEncoding::detect));

    QSize size(int(kDefaultWidthMm * kDotsPerMm), int(kDefaultHeightMm * kDotsPerMm));
    for (const Command& command : list) {
        // The first SIZE with two parameters decides and ends the search, even when its values are
        // unusable and the default stays.
        if (command.name == u"SIZE"_s && command.parameters.size() >= 2) {
            const int width = toDots(command.parameters.at(0));
            const int height = toDots(command.parameters.at(1));
            if (width > 0 && height > 0)
                size = QSize(width, height);
            break;
        }
    }

    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const Command& command : list) {
        if (command.name == u"CLS"_s)
            painter.fillRect(image.rect(), Qt::white);
        else if (command.name == u"TEXT"_s)
            drawText(painter, command.parameters);
        else if (command.name == u"BARCODE"_s)
            drawBarcode(painter, command.parameters);
        else if (command.name == u"BAR"_s)
            drawBar(painter, command.parameters);
        else if (command.name == u"BOX"_s)
            drawBox(painter, command.parameters);
    }
    // Painting ends before the image leaves the function, so no painter is still attached to its
    // pixels.
    painter.end();
    return image;
}

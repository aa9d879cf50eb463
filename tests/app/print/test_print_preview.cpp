/*
 * Builds label and receipt jobs with the same builders the app prints with, draws them through the
 * preview classes and checks the resulting picture dot by dot. Jobs travel as plain bytes from
 * TsplBuilder, EscPosBuilder or PrintTemplates into a render() call, and the helpers below measure
 * the ink or decode the barcode in the image. PrintPreview picks label or receipt from the bytes,
 * while LabelPreview and ReceiptPreview are also called directly. Receipt text depends on the
 * process-wide PrinterTextEncoder::useUtf8, so that switch has to be off again before another test
 * builds a job.
 */
#include "label_preview.h"
#include "print/print_templates.h"
#include "print/printer_commands.h"
#include "print/printer_text_encoder.h"
#include "print_preview.h"
#include "receipt_preview.h"
#include "test_registry.h"

// The decoder's text as UTF-8, as the camera service reads it.
#define ZX_USE_UTF8
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <QImage>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using ReceiptBuild = std::function<void(EscPosBuilder&)>;

// Splits the gray scale in the middle: 127 counts as ink, 128 as paper. Smoothed glyph edges
// therefore fall on one side or the other, which is why size checks below leave some slack.
bool isInk(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

// The smallest rectangle holding every dark dot of `region` (null: none).
QRect inkBox(const QImage& image, QRect region = {}) {
    // The default argument is a null rectangle and stands for the whole picture.
    if (region.isNull())
        region = image.rect();
    // Clamps the region to the picture, because pixel() has no valid answer for a position outside
    // it.
    region &= image.rect();
    // A null rectangle united with another yields the other one, so the first dark dot sets the
    // box instead of stretching it from the origin.
    QRect box;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (isInk(image, x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Tells bold from normal print, which the ink box cannot do when both lines are equally wide.
int inkCount(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += isInk(image, x, y) ? 1 : 0;
    return count;
}

// What the camera's decoder reads from the picture, Code 128 only.
QStringList decodeCode128(const QImage& image) {
    // The view below borrows these pixels without copying them, so this image has to live until
    // ReadBarcodes() returns.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // Rows are passed with their stride because QImage pads them to four bytes: a gray picture 406
    // dots wide takes 408 bytes a row.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Code128);
    hints.setTryHarder(true);
    QStringList found;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints))
        if (result.isValid())
            found << QString::fromStdString(result.text());
    return found;
}

// Starts with init(), so the job opens with the printer's default modes before the caller's
// commands are added.
QByteArray receipt(int charsPerLine, const ReceiptBuild& build) {
    EscPosBuilder builder(charsPerLine);
    builder.init();
    build(builder);
    return builder.build();
}

// The dots of the receipt's lines, without the paper's blank margins.
QImage receiptInk(const QByteArray& job) {
    // Renders at 32 columns whatever the job holds, so two results can be compared with each
    // other.
    const QImage image = ReceiptPreview::render(job, 32);
    // QImage::copy() takes a null rectangle as the whole image, so a receipt without ink comes
    // back uncropped.
    return image.copy(inkBox(image));
}

} // namespace

// Qt Test runs a slot once per row of the table filled by the slot of the same name ending in
// _data.
class TestPrintPreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after a test even when a failed check has made it return early, so a switch left on
    // cannot reach the next one.
    void cleanup() { PrinterTextEncoder::useUtf8 = false; }

    // Code 128 can pack two digits into one symbol, so the rows vary the length and place of the
    // digit runs: ten digits make five pairs, while 12345 leaves one over. The leading zeros of
    // 0012345678 must survive as well.
    void locationLabelBarcodeReadsBack_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("letters and digits") << u"A-01-02"_s;
        QTest::newRow("all digits, even") << u"0012345678"_s;
        QTest::newRow("digits odd at start") << u"12345"_s;
        QTest::newRow("digit run after letters") << u"LOC12345"_s;
        QTest::newRow("lower case and digits between") << u"b7-x-99a"_s;
    }
    // The bars fill dot rows 96 to 159. The crop takes rows 90 to 165, six spare rows on either
    // side, and so leaves out the code printed as text at 56 and 168. Comparing with a list of one
    // also fails when the decoder finds a second barcode.
    void locationLabelBarcodeReadsBack() {
        QFETCH(QString, code);
        const QImage label = LabelPreview::render(PrintTemplates::locationLabel(code, u"中心仓库"_s));
        // The barcode alone, as a camera aimed at it sees it.
        QCOMPARE(decodeCode128(label.copy(0, 90, label.width(), 76)), QStringList{code});
    }

    // The allowed box is seven Latin cells of 12 by 24 dots, x 16 to 99 and y 168 to 191. A
    // readable line drawn by the barcode command itself would put ink outside it and fail the
    // test.
    void locationLabelPrintsItsCodeOnceUnderTheBarcode() {
        const QImage label = LabelPreview::render(PrintTemplates::locationLabel(u"A-01-02"_s, u"总仓"_s));
        // Bars end at dot 160; the code's line starts at 168, with nothing
        // printed between them or over it.
        const QRect underBars = inkBox(label, QRect(0, 160, label.width(), label.height() - 160));
        QVERIFY(!underBars.isNull());
        QVERIFY2(QRect(16, 168, 7 * 12, 24).contains(underBars),
                 qPrintable(u"ink at %1,%2 %3x%4"_s.arg(underBars.x())
                                .arg(underBars.y())
                                .arg(underBars.width())
                                .arg(underBars.height())));
    }

    // Millimetres count 8 dots each, so 40 x 25 mm gives 320 x 200 and 60 x 40 mm gives 480 x 320.
    void labelIsItsSizeInDots_data() {
        QTest::addColumn<QByteArray>("job");
        QTest::addColumn<QSize>("size");
        QTest::newRow("location label")
            << PrintTemplates::locationLabel(u"A-01"_s, u"仓"_s) << QSize(320, 200);
        QTest::newRow("60 x 40 mm") << TsplBuilder(60, 40).init().text(u"X"_s, 0, 0).build()
                                    << QSize(480, 320);
        // A SIZE without a unit is in inches at 203 dots each: 2 by 1 gives 406 x 203.
        QTest::newRow("inches") << QByteArray("SIZE 2,1\r\nCLS\r\nPRINT 1\r\n") << QSize(406, 203);
    }
    void labelIsItsSizeInDots() {
        QFETCH(QByteArray, job);
        QFETCH(QSize, size);
        QCOMPARE(PrintPreview::kindOf(job), PrintJobKind::label);
        QCOMPARE(PrintPreview::render(job).size(), size);
    }

    // Widths are sums of cells, 12 dots for a Latin character and 24 for a Chinese one, so the
    // mixed row expects 24 + 2 * 12 = 48.
    void labelTextIsWhereTheCommandPutsIt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("width");
        QTest::newRow("Latin") << u"A-01-02"_s << QPoint(16, 56) << 7 * 12;
        QTest::newRow("Chinese") << u"中心仓库"_s << QPoint(40, 100) << 4 * 24;
        QTest::newRow("mixed") << u"仓A1"_s << QPoint(200, 10) << 24 + 2 * 12;
    }
    void labelTextIsWhereTheCommandPutsIt() {
        QFETCH(QString, text);
        QFETCH(QPoint, at);
        QFETCH(int, width);
        TsplBuilder builder(40, 25);
        builder.init().text(text, at.x(), at.y());
        const QImage label = LabelPreview::render(builder.build());
        const QRect ink = inkBox(label);
        QVERIFY(!ink.isNull());
        QVERIFY2(
            QRect(at, QSize(width, 24)).contains(ink),
            qPrintable(u"ink at %1,%2 %3x%4"_s.arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
        // Every character drew something: the ink spans most of the cells.
        QVERIFY(ink.width() > width * 3 / 4);
    }

    // Both papers have 12 dots a column: 384 / 32 and 576 / 48.
    void receiptIsThePaperWide_data() {
        QTest::addColumn<PaperSize>("paper");
        QTest::addColumn<int>("width");
        QTest::newRow("58 mm") << PaperSize::mm58 << 384;
        QTest::newRow("80 mm") << PaperSize::mm80 << 576;
    }
    void receiptIsThePaperWide() {
        QFETCH(PaperSize, paper);
        QFETCH(int, width);
        const QByteArray job = receipt(charsPerLine(paper), [](EscPosBuilder& b) {
            b.align(PrintAlign::center).line(u"盘点单"_s).align(PrintAlign::left).kv(u"仓库"_s, u"中心仓"_s);
            b.divider(u"-"_s).feed().cut();
        });
        QCOMPARE(PrintPreview::kindOf(job), PrintJobKind::receipt);
        QCOMPARE(ReceiptPreview::render(job, charsPerLine(paper)).width(), width);
        // The virtual printer is not told the paper: the divider shows it.
        const QImage guessed = PrintPreview::render(job);
        // Here the width is worked out from the job alone, so a receipt without a full-width
        // divider would not give this check its clue.
        QCOMPARE(guessed.width(), width);
        // The divider runs from the first column to the last.
        const QRect ink = inkBox(guessed);
        QVERIFY(ink.left() < ReceiptPreview::kDotsPerColumn);
        QVERIFY(ink.right() >= width - ReceiptPreview::kDotsPerColumn);
    }

    // The last row sets double size and bold, then calls init(), which has to undo both: same size
    // as the plain line and no more ink.
    void printModesChangeTheLine_data() {
        QTest::addColumn<ReceiptBuild>("style");
        QTest::addColumn<double>("widthRatio");
        QTest::addColumn<double>("heightRatio");
        QTest::addColumn<bool>("moreInk");
        QTest::newRow("bold") << ReceiptBuild([](EscPosBuilder& b) { b.bold(true); }) << 1.0 << 1.0 << true;
        QTest::newRow("double width")
            << ReceiptBuild([](EscPosBuilder& b) { b.size(2, 1); }) << 2.0 << 1.0 << true;
        QTest::newRow("double height")
            << ReceiptBuild([](EscPosBuilder& b) { b.size(1, 2); }) << 1.0 << 2.0 << true;
        QTest::newRow("double both") << ReceiptBuild([](EscPosBuilder& b) { b.size(2, 2); }) << 2.0 << 2.0
                                     << true;
        QTest::newRow("mode set, then reset")
            << ReceiptBuild([](EscPosBuilder& b) { b.size(2, 2).bold(true).init(); }) << 1.0 << 1.0 << false;
    }
    void printModesChangeTheLine() {
        QFETCH(ReceiptBuild, style);
        QFETCH(double, widthRatio);
        QFETCH(double, heightRatio);
        QFETCH(bool, moreInk);
        const QImage plain = receiptInk(receipt(32, [](EscPosBuilder& b) { b.line(u"合计 12.50"_s); }));
        // The style goes in before the text because a mode acts on what follows it. The sample is
        // 10 columns wide, so doubled it needs 20 and still fits the 32.
        const QImage styled = receiptInk(receipt(32, [&](EscPosBuilder& b) {
            style(b);
            b.line(u"合计 12.50"_s);
        }));
        QVERIFY(!plain.isNull());
        // Within a couple of dots: a glyph's ink need not fill its cell edge to edge.
        QVERIFY2(qAbs(styled.width() - plain.width() * widthRatio) <= 2 * widthRatio,
                 qPrintable(u"width %1 against %2"_s.arg(styled.width()).arg(plain.width())));
        QVERIFY2(qAbs(styled.height() - plain.height() * heightRatio) <= 2 * heightRatio,
                 qPrintable(u"height %1 against %2"_s.arg(styled.height()).arg(plain.height())));
        QCOMPARE(inkCount(styled) > inkCount(plain), moreInk);
    }

    // The same two characters are printed in both encodings; the first is in the GBK table, so
    // just the second may turn into a question mark.
    void charactersTheCodePageLacksPrintAsQuestionMarks_data() {
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<bool>("secondIsQuestionMark");
        QTest::newRow("GBK: 测 is not in the table") << false << true;
        QTest::newRow("UTF-8 carries every character") << true << false;
    }
    void charactersTheCodePageLacksPrintAsQuestionMarks() {
        QFETCH(bool, utf8);
        QFETCH(bool, secondIsQuestionMark);
        PrinterTextEncoder::useUtf8 = utf8;
        const QImage printed =
            ReceiptPreview::render(receipt(32, [](EscPosBuilder& b) { b.line(u"入测"_s); }), 32);
        PrinterTextEncoder::useUtf8 = false;
        // "?" alone in the third column, where it follows a Chinese character.
        const QImage mark =
            ReceiptPreview::render(receipt(32, [](EscPosBuilder& b) { b.line(u"  ?"_s); }), 32);
        QCOMPARE(printed.size(), mark.size());

        // The first character fills dots 0 to 23. What follows is compared dot for dot with the
        // lone question mark, which two leading spaces push to the same place; the equal sizes
        // checked above make the two crops match.
        const QRect first(0, 0, 24, printed.height());
        const QRect rest(24, 0, printed.width() - 24, printed.height());
        QVERIFY(!inkBox(printed, first).isNull());
        QCOMPARE(printed.copy(rest) == mark.copy(rest), secondIsQuestionMark);
    }

    // Neither no bytes, nor white space, nor plain words may be taken for a job; the preview then
    // answers with a null image instead of a blank page.
    void jobsOfNeitherKindDrawNothing_data() {
        QTest::addColumn<QByteArray>("job");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blank") << QByteArray(" \r\n");
        QTest::newRow("not a printer language") << QByteArray("hello");
    }
    void jobsOfNeitherKindDrawNothing() {
        QFETCH(QByteArray, job);
        QCOMPARE(PrintPreview::kindOf(job), PrintJobKind::unknown);
        QVERIFY(PrintPreview::render(job).isNull());
    }
};

TALLYPORT_TEST(TestPrintPreview)
#include "test_print_preview.moc"

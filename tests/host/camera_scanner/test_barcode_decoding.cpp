// The scanner's decoding path without a camera: generated barcode pictures
// through the decoder and its worker thread, the format choice, and the
// filter that decides which decodes become detection events.

#include "barcode_images.h"
#include "test_registry.h"

#include "plugins/camera_scanner/barcode_decoder.h"
#include "plugins/camera_scanner/barcode_formats.h"
#include "plugins/camera_scanner/decode_worker.h"
#include "plugins/camera_scanner/detection_filter.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ZXing::BarcodeFormat;

// Lets the format be a column of test data. The macro must stand at global scope, so it comes
// before the unnamed namespace.
Q_DECLARE_METATYPE(BarcodeFormat)

namespace {
// For names known to be valid; the test of bad names calls parseList itself to see the refusal. An
// empty list gives a set wide enough to find each of the generated codes.
ZXing::BarcodeFormats formatsNamed(const QStringList& names) {
    const std::optional<ZXing::BarcodeFormats> formats = barcodeformats::parseList(names);
    Q_ASSERT(formats);
    return *formats;
}

// The format is the same for every value, so in the filter tests two codes differ by their value
// alone.
DecodedBarcode code(const QString& value) {
    return {value, u"ean13"_s};
}
} // namespace

// Tests the decoding path in its three parts, each by itself: the decoder called directly, the
// worker that runs it on another thread, and the filter, which gets made-up codes and times. The
// tests share no state, so their order does not matter.
class TestBarcodeDecoding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodesGeneratedCodes_data();
    void decodesGeneratedCodes();
    void formatsNotAskedForAreNotReported_data();
    void formatsNotAskedForAreNotReported();
    void formatNamesAreCheckedNotSkipped();
    void workerDecodesOffTheCallingThreadAndDropsFramesWhileBusy();
    void timeoutHoldsBackReportsUntilItHasPassed();
    void onlyChangesReportsADifferentSetOfCodes();
};

void TestBarcodeDecoding::decodesGeneratedCodes_data() {
    QTest::addColumn<BarcodeFormat>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    // The texts of the EAN and ITF rows end in their check digit, since the decoder hands back the
    // whole number. Here the twelve digits before it give 26 + 3 × 34 = 128, and 2 brings that to
    // 130, a multiple of ten. A new number needs its digit worked out the same way.
    QTest::newRow("EAN-13") << BarcodeFormat::EAN13 << u"6901234567892"_s << u"ean13"_s;
    QTest::newRow("EAN-8") << BarcodeFormat::EAN8 << u"96385074"_s << u"ean8"_s;
    QTest::newRow("Code 128") << BarcodeFormat::Code128 << u"TP-0042/box 7"_s << u"code128"_s;
    QTest::newRow("ITF-14") << BarcodeFormat::ITF << u"16901234567899"_s << u"itf"_s;
    QTest::newRow("QR, Chinese text") << BarcodeFormat::QRCode << u"库位 A-01-02"_s << u"qrCode"_s;
    QTest::newRow("Data Matrix") << BarcodeFormat::DataMatrix << u"LOT-2026-12"_s << u"dataMatrix"_s;
}

void TestBarcodeDecoding::decodesGeneratedCodes() {
    QFETCH(BarcodeFormat, format);
    QFETCH(QString, text);
    QFETCH(QString, name);
    const QImage image = barcodeimages::make(format, text.toStdString());

    // A list of exactly one code, so a second, false decode of the same picture fails as well as a
    // wrong value or format name.
    const QList<DecodedBarcode> expected{{text, name}};
    QCOMPARE(decodeBarcodes(image, formatsNamed({})), expected);
    QCOMPARE(decodeBarcodes(image, formatsNamed({name})), expected);
    // Camera frames come in many pixel formats; the decoder must not care.
    QCOMPARE(decodeBarcodes(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), formatsNamed({name})),
             expected);
    // Three bytes a pixel instead of four, which catches a decoder that takes the pixel size for
    // granted.
    QCOMPARE(decodeBarcodes(image.convertToFormat(QImage::Format_RGB888), formatsNamed({name})), expected);
}

void TestBarcodeDecoding::formatsNotAskedForAreNotReported_data() {
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("only QR") << QStringList{u"qrCode"_s} << QStringList{u"仓立达"_s};
    QTest::newRow("only EAN-13") << QStringList{u"ean13"_s} << QStringList{u"6901234567892"_s};
    // UPC-A is the near miss here: its numbers are EAN-13 numbers with a leading 0. This one
    // starts with 6, so asking for upcA must not bring it in.
    QTest::newRow("linear codes but not EAN-13")
        << QStringList{u"code128"_s, u"code39"_s, u"ean8"_s, u"upcA"_s} << QStringList{};
    QTest::newRow("both") << QStringList{u"ean13"_s, u"qrCode"_s}
                          << QStringList{u"6901234567892"_s, u"仓立达"_s};
}

void TestBarcodeDecoding::formatsNotAskedForAreNotReported() {
    QFETCH(QStringList, asked);
    QFETCH(QStringList, expected);
    const QImage picture =
        barcodeimages::sideBySide(barcodeimages::make(BarcodeFormat::EAN13, "6901234567892"),
                                  barcodeimages::make(BarcodeFormat::QRCode, "仓立达"));
    QStringList found;
    for (const DecodedBarcode& barcode : decodeBarcodes(picture, formatsNamed(asked))) {
        QVERIFY2(asked.contains(barcode.format), qPrintable(barcode.format));
        found.append(barcode.rawValue);
    }
    // The order in which the decoder finds the two codes is not part of what is tested, so both
    // lists are sorted before they are compared.
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
}

void TestBarcodeDecoding::formatNamesAreCheckedNotSkipped() {
    QString unknown;
    // One unknown name refuses the whole list, although ean13 before it is valid, and the refused
    // name is handed back for the error message. Names must match exactly: "EAN-13" is not
    // "ean13".
    QVERIFY(!barcodeformats::parseList({u"ean13"_s, u"EAN-13"_s}, &unknown));
    QCOMPARE(unknown, u"EAN-13"_s);
    QVERIFY(formatsNamed({}).testFlag(BarcodeFormat::MicroQRCode));
    // Every name the channel offers reads back as itself.
    for (const QString& name : barcodeformats::names()) {
        const std::optional<BarcodeFormat> format = barcodeformats::fromName(name);
        QVERIFY2(format, qPrintable(name));
        QCOMPARE(barcodeformats::nameOf(*format), name);
    }
}

void TestBarcodeDecoding::workerDecodesOffTheCallingThreadAndDropsFramesWhileBusy() {
    DecodeWorker worker;
    QSignalSpy decoded(&worker, &DecodeWorker::decoded);
    const QImage ean = barcodeimages::make(BarcodeFormat::EAN13, "6901234567892");

    // The 7 is the caller's own number for the frame and comes back with its result.
    QVERIFY(worker.offer(ean, formatsNamed({}), 7));
    QVERIFY(worker.busy());
    // The result can only come back through this thread's event loop, so
    // until then the worker is busy and every further frame is dropped.
    QVERIFY(!worker.offer(barcodeimages::make(BarcodeFormat::QRCode, "dropped"), formatsNamed({}), 8));
    // Waiting runs the event loop that delivers the result. The 20 seconds are a ceiling for slow
    // machines; the wait ends as soon as the result is there.
    QVERIFY(decoded.wait(20000));
    QCOMPARE(decoded.size(), 1);
    // Had the refused frame been decoded after all, its number 8 would turn up in the spy.
    QCOMPARE(decoded.at(0).at(0).value<quint64>(), quint64(7));
    const auto barcodes = decoded.at(0).at(1).value<QList<DecodedBarcode>>();
    QCOMPARE(barcodes, (QList<DecodedBarcode>{{u"6901234567892"_s, u"ean13"_s}}));
    QVERIFY(!worker.busy());

    QVERIFY(worker.offer(barcodeimages::make(BarcodeFormat::QRCode, "next"), formatsNamed({}), 9));
    QVERIFY(decoded.wait(20000));
    // The spy still holds the first result, so this one is at index 1. value(0) gives an empty
    // code if nothing was decoded, which fails the comparison instead of reading past the end.
    QCOMPARE(decoded.at(1).at(1).value<QList<DecodedBarcode>>().value(0).rawValue, u"next"_s);
}

// Times are plain millisecond numbers handed to the filter, so the test needs no real waiting and
// can check the exact edge.
void TestBarcodeDecoding::timeoutHoldsBackReportsUntilItHasPassed() {
    DetectionFilter filter;
    filter.reset({600ms, false});
    QVERIFY(filter.wantsFrame(0));
    QCOMPARE(filter.take({}, 0), QList<DecodedBarcode>{});
    // An empty frame is no report and starts no time-out.
    QCOMPARE(filter.take({code(u"A"_s)}, 10), QList<DecodedBarcode>{code(u"A"_s)});
    // The report at 10 holds back others for 600 ms, so 609 is the last closed moment and 610 the
    // first open one.
    QVERIFY(!filter.wantsFrame(609));
    // take holds back by itself, even if the caller did not ask wantsFrame first. The held-back
    // code starts no time-out of its own, or 610 would still be closed.
    QCOMPARE(filter.take({code(u"B"_s)}, 609), QList<DecodedBarcode>{});
    QVERIFY(filter.wantsFrame(610));
    // Without "only changes" the same code is reported again once the time-out is over.
    QCOMPARE(filter.take({code(u"A"_s)}, 610), QList<DecodedBarcode>{code(u"A"_s)});

    // A new session forgets the last report.
    filter.reset({600ms, false});
    // Just 1 ms after the report at 610; without the reset the filter would stay closed until
    // 1210.
    QVERIFY(filter.wantsFrame(611));
    QCOMPARE(filter.take({code(u"A"_s)}, 611), QList<DecodedBarcode>{code(u"A"_s)});
}

void TestBarcodeDecoding::onlyChangesReportsADifferentSetOfCodes() {
    DetectionFilter filter;
    // With no time-out, the comparison with the last report alone decides what gets through.
    filter.reset({0ms, true});
    const QList<DecodedBarcode> both{code(u"A"_s), code(u"B"_s)};
    const QList<DecodedBarcode> bothOtherOrder{code(u"B"_s), code(u"A"_s)};
    QCOMPARE(filter.take({code(u"A"_s)}, 0), QList<DecodedBarcode>{code(u"A"_s)});
    QCOMPARE(filter.take({code(u"A"_s)}, 5000), QList<DecodedBarcode>{});
    // The code leaving the picture and coming back is still the same code.
    QCOMPARE(filter.take({}, 6000), QList<DecodedBarcode>{});
    QCOMPARE(filter.take({code(u"A"_s)}, 7000), QList<DecodedBarcode>{});
    // A second code joining the first is a change, and the whole set is reported, not just the
    // newcomer.
    QCOMPARE(filter.take(both, 7001), both);
    QCOMPARE(filter.take(bothOtherOrder, 7002), QList<DecodedBarcode>{});
    // One code leaving while another stays is a change too, unlike the empty frame above.
    QCOMPARE(filter.take({code(u"B"_s)}, 7003), QList<DecodedBarcode>{code(u"B"_s)});
    // A was reported before, but the filter compares with the last report, which was B.
    QCOMPARE(filter.take({code(u"A"_s)}, 7004), QList<DecodedBarcode>{code(u"A"_s)});
}

TALLYPORT_GUILESS_TEST(TestBarcodeDecoding)
#include "test_barcode_decoding.moc"

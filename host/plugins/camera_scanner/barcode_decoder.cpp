#include "barcode_decoder.h"

#include "barcode_formats.h"

#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

QList<DecodedBarcode> decodeBarcodes(const QImage& image, ZXing::BarcodeFormats formats) {
    if (image.isNull())
        return {};
    // The decoder works on luminance only; one conversion here keeps every
    // camera pixel format the same to it.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryHarder(true);

    QList<DecodedBarcode> found;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        // The hints restrict the search, but a format outside them must never
        // reach a caller that did not ask for it.
        if (!result.isValid() || !formats.testFlag(result.format()))
            continue;
        found.append({QString::fromStdString(result.text()), barcodeformats::nameOf(result.format())});
    }
    return found;
}

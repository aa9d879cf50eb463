#pragma once

// Pictures of barcodes made by the decoder library's own writer, as a camera
// would hand them over: black code on a white field with a quiet zone.

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <QImage>
#include <QPainter>

#include <string>

namespace barcodeimages {

inline QImage make(ZXing::BarcodeFormat format, const std::string& text) {
    const bool linear = ZXing::BarcodeFormats(ZXing::BarcodeFormat::LinearCodes).testFlag(format);
    const int width = linear ? 480 : 240;
    const int height = linear ? 120 : 240;
    ZXing::MultiFormatWriter writer(format);
    writer.setMargin(linear ? 24 : 4);
    if (format == ZXing::BarcodeFormat::QRCode)
        writer.setEncoding(ZXing::CharacterSet::UTF8);
    const ZXing::BitMatrix matrix = writer.encode(text, width, height);
    QImage image(matrix.width(), matrix.height(), QImage::Format_RGB32);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

// Two codes in one picture, with white space between them.
inline QImage sideBySide(const QImage& left, const QImage& right) {
    QImage both(left.width() + right.width() + 80, std::max(left.height(), right.height()) + 40,
                QImage::Format_RGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(20, 20, left);
    painter.drawImage(left.width() + 60, 20, right);
    return both;
}

} // namespace barcodeimages

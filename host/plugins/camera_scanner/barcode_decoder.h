#pragma once

#include <ZXing/BarcodeFormat.h>

#include <QImage>
#include <QList>
#include <QString>

struct DecodedBarcode {
    QString rawValue;
    // The channel's format name ("ean13", "qrCode", …).
    QString format;

    friend bool operator==(const DecodedBarcode&, const DecodedBarcode&) = default;
};

// Every valid code of the given formats in the picture, in the decoder's
// order. Slow (tens of milliseconds for a camera frame): never call it on the
// UI thread; DecodeWorker runs it on its own.
QList<DecodedBarcode> decodeBarcodes(const QImage& image, ZXing::BarcodeFormats formats);

#pragma once

#include <ZXing/BarcodeFormat.h>

#include <QString>
#include <QStringList>

#include <optional>

// The barcode formats by the names the channel uses ("ean13", "code128",
// "qrCode", …). ITF-14 is an interleaved 2 of 5 code of 14 digits: "itf".
namespace barcodeformats {

// Every name the channel accepts, in a stable order.
QStringList names();

// The decoder's format for a channel name; none for an unknown name.
std::optional<ZXing::BarcodeFormat> fromName(const QString& name);

// The channel name of a decoded format ("" for none).
QString nameOf(ZXing::BarcodeFormat format);

// The formats a start call asks for: an empty list means every format. An
// unknown name is refused rather than skipped, so a misspelt format does not
// silently make the scanner blind to the codes the caller wanted.
std::optional<ZXing::BarcodeFormats> parseList(const QStringList& list, QString* unknown = nullptr);

} // namespace barcodeformats

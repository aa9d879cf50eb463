/*
 * Translates between the channel's format names and the decoder's format values. One table serves
 * both directions and the list of names, so a format added there is known to names(), fromName(),
 * nameOf() and parseList() at once. Lookups walk the table from the top, which is short enough to
 * need no index.
 */
#include "barcode_formats.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;
using ZXing::BarcodeFormat;

namespace barcodeformats {
namespace {
struct Entry {
    const char16_t* name;
    BarcodeFormat format;
};

// names() returns this order, and the first match wins in both lookups, so names and formats
// should each appear once.
constexpr std::array kEntries{
    Entry{u"ean13", BarcodeFormat::EAN13},
    Entry{u"ean8", BarcodeFormat::EAN8},
    Entry{u"upcA", BarcodeFormat::UPCA},
    Entry{u"upcE", BarcodeFormat::UPCE},
    Entry{u"code128", BarcodeFormat::Code128},
    Entry{u"code39", BarcodeFormat::Code39},
    Entry{u"code93", BarcodeFormat::Code93},
    Entry{u"itf", BarcodeFormat::ITF},
    Entry{u"codabar", BarcodeFormat::Codabar},
    Entry{u"dataBar", BarcodeFormat::DataBar},
    Entry{u"dataBarExpanded", BarcodeFormat::DataBarExpanded},
    Entry{u"qrCode", BarcodeFormat::QRCode},
    Entry{u"microQrCode", BarcodeFormat::MicroQRCode},
    Entry{u"dataMatrix", BarcodeFormat::DataMatrix},
    Entry{u"pdf417", BarcodeFormat::PDF417},
    Entry{u"aztec", BarcodeFormat::Aztec},
    Entry{u"maxiCode", BarcodeFormat::MaxiCode},
};
} // namespace

QStringList names() {
    QStringList all;
    for (const Entry& entry : kEntries)
        all.append(QString::fromUtf16(entry.name));
    return all;
}

// The match is exact, including case: "ean13" is found, "EAN13" is not.
std::optional<BarcodeFormat> fromName(const QString& name) {
    for (const Entry& entry : kEntries)
        if (name == QString::fromUtf16(entry.name))
            return entry.format;
    return std::nullopt;
}

QString nameOf(BarcodeFormat format) {
    for (const Entry& entry : kEntries)
        if (entry.format == format)
            return QString::fromUtf16(entry.name);
    return {};
}

// Names are combined as flags, so repeats do no harm: "ean13", "qrCode", "ean13" gives two
// formats. `unknown` is written only on refusal, with the first bad name, and may be null.
std::optional<ZXing::BarcodeFormats> parseList(const QStringList& list, QString* unknown) {
    if (list.isEmpty())
        return ZXing::BarcodeFormats(BarcodeFormat::Any);
    ZXing::BarcodeFormats formats;
    for (const QString& name : list) {
        const std::optional<BarcodeFormat> format = fromName(name);
        if (!format) {
            if (unknown)
                *unknown = name;
            return std::nullopt;
        }
        formats |= *format;
    }
    return formats;
}

} // namespace barcodeformats

/*
 * Picks the byte encoding for receipt text, testing for pure ASCII first so that such text gives
 * the same bytes in either mode.
 */
#include "print/printer_text_encoder.h"

#include "print/gbk_encoder.h"

namespace {

bool isAscii(const QString& text) {
    for (const QChar unit : text)
        if (unit.unicode() > 0x7F)
            return false;
    return true;
}

} // namespace

QByteArray PrinterTextEncoder::encode(const QString& text) {
    if (text.isEmpty())
        return {};
    if (isAscii(text))
        return text.toLatin1();
    if (useUtf8)
        return text.toUtf8();
    return GbkEncoder::encode(text);
}

#pragma once

#include <QByteArray>
#include <QString>

// Turns receipt text into the bytes the receipt printer reads: ASCII as it
// is, other text in GBK (the code page most portable receipt printers speak)
// or, when the operator has switched it on for a printer that needs it, UTF-8.
class PrinterTextEncoder {
public:
    // Process-wide and never persisted: every start begins in GBK mode. Only
    // the printer settings screen changes it.
    static inline bool useUtf8 = false;

    static QByteArray encode(const QString& text);
};

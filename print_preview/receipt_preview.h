#pragma once

#include "job_text.h"

#include <QByteArray>
#include <QImage>

// Draws an ESC/POS receipt job as the receipt printer will print it: one
// image pixel per printer dot, 12 dots per character column (Chinese takes
// two), 24-dot characters magnified as the job says.
class ReceiptPreview {
public:
    static constexpr int kDotsPerColumn = 12;

    // `charsPerLine` columns wide (32 on 58 mm paper, 48 on 80 mm).
    static QImage render(const QByteArray& escpos, int charsPerLine,
                         PrinterTextEncoding encoding = PrinterTextEncoding::detect);

    // The paper the job was laid out for: 48 columns when a line is wider
    // than 32, otherwise 32.
    static int guessCharsPerLine(const QByteArray& escpos,
                                 PrinterTextEncoding encoding = PrinterTextEncoding::detect);
};

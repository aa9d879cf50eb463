#pragma once

#include <QByteArray>
#include <QImage>

enum class PrintJobKind { unknown, label, receipt };

// What a print job will look like on paper, whichever printer it is for.
class PrintPreview {
public:
    // A job with ESC/POS control codes is a receipt; one made of TSPL
    // command lines is a label.
    static PrintJobKind kindOf(const QByteArray& job);

    // The label, or the receipt at `receiptCharsPerLine` columns (0: as wide
    // as its widest line needs, 32 or 48). A null image for an empty job or
    // one of neither kind.
    static QImage render(const QByteArray& job, int receiptCharsPerLine = 0);
};

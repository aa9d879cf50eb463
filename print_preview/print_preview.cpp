/*
 * Tells from the raw bytes whether a job is a label or a receipt and hands it to the class that
 * draws that kind. Rendering goes through the same test as kindOf(), so both agree on what a job
 * is.
 */
#include "print_preview.h"

#include "label_preview.h"
#include "receipt_preview.h"

namespace {

// The commands a label job begins with.
bool startsWithLabelCommand(const QByteArray& job) {
    // "SET " keeps its space so that longer words beginning with SET do not match; 16 bytes hold
    // the longest word listed.
    const QByteArray start = job.trimmed().left(16).toUpper();
    for (const char* word : {"SIZE", "GAP", "BLINE", "CLS", "DIRECTION", "SPEED", "DENSITY", "CODEPAGE",
                             "REFERENCE", "OFFSET", "SET "})
        if (start.startsWith(word))
            return true;
    return false;
}

} // namespace

PrintJobKind PrintPreview::kindOf(const QByteArray& job) {
    if (job.trimmed().isEmpty())
        return PrintJobKind::unknown;
    // Tested before the label words, so a receipt whose text happens to begin with "SIZE" stays a
    // receipt.
    if (job.contains('\x1B') || job.contains('\x1D'))
        return PrintJobKind::receipt;
    if (startsWithLabelCommand(job))
        return PrintJobKind::label;
    return PrintJobKind::unknown;
}

QImage PrintPreview::render(const QByteArray& job, int receiptCharsPerLine) {
    switch (kindOf(job)) {
    case PrintJobKind::label:
        return LabelPreview::render(job);
    // Without a positive column count the job is read an extra time, to find its widest line.
    case PrintJobKind::receipt:
        return ReceiptPreview::render(job, receiptCharsPerLine > 0 ? receiptCharsPerLine
                                                                   : ReceiptPreview::guessCharsPerLine(job));
    case PrintJobKind::unknown:
        break;
    }
    return {};
}

#include "print/print_templates.h"

#include "print/printer_commands.h"

using namespace Qt::StringLiterals;

namespace {
// 203 dpi / 25.4, rounded: coordinates below are in these dots.
constexpr int kLeft = 16;
} // namespace

QByteArray PrintTemplates::locationLabel(const QString& code, const QString& warehouseName) {
    TsplBuilder label(40, 25);
    label.init()
        .text(clipText(warehouseName), kLeft, 16)
        .text(code, kLeft, 56)
        // The code is printed in full-size type under the bars, so the
        // printer's own small copy would only overlap it.
        .barcode(code, kLeft, 96, 64, false)
        .text(code, kLeft, 168);
    label.lines << u"PRINT 1,1"_s;
    return label.build();
}

QString PrintTemplates::clipText(const QString& text) {
    constexpr qsizetype kMax = 18;
    if (text.size() <= kMax)
        return text;
    qsizetype keep = kMax - 1;
    // Never leave half a surrogate pair before the ellipsis: it would reach
    // the printer as an invalid character.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + u"…"_s;
}

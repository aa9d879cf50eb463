/*
 * Turns numbers into plain text and typed text back into numbers. Whole values are written without
 * decimals, and input that is empty, malformed or not finite gives no value.
 */
#include "toolkit/number_text.h"

#include <QLocale>

#include <cmath>

namespace {
bool isIntegral(double value) {
    return std::isfinite(value) && std::trunc(value) == value;
}
} // namespace

QString quantityText(double value) {
    // Negative zero equals 0 as well, so it never shows as "-0".
    if (value == 0)
        return QStringLiteral("0");
    // 3 becomes "3" and 2.5 becomes "2.50".
    return QString::number(value, 'f', isIntegral(value) ? 0 : 2);
}

QString shortestNumberText(double value) {
    if (value == 0)
        return QStringLiteral("0");
    // As many decimals as it takes to read the same double back: 2.5 stays "2.5".
    return QString::number(value, 'f', isIntegral(value) ? 0 : QLocale::FloatingPointShortest);
}

std::optional<double> parseDecimal(const QString& text) {
    QString normal = text.trimmed();
    for (QChar& c : normal) {
        // Chinese input methods type full-width digits, point and minus.
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            c = QChar(u'0' + (c.unicode() - 0xFF10));
        else if (c.unicode() == 0xFF0E)
            c = u'.';
        else if (c.unicode() == 0xFF0D)
            c = u'-';
    }
    if (normal.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = normal.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

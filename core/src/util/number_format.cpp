/*
 * Writes figures for display and reads typed ones back. The fixed-point formatters share one
 * writer, fixed, and differ only in decimals, grouping and what they put in front. Grouped output
 * is not meant for parseDecimal, which accepts no thousands separators; formatShortestNumber gives
 * text that it can read.
 */
#include "util/number_format.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

bool isIntegral(double value) {
    // Infinity equals its own truncation, so it has to be excluded explicitly.
    return std::isfinite(value) && std::trunc(value) == value;
}

// The one writer behind every figure: the digits of the absolute value, grouped
// when asked, and the sign of the value in front (so -0.0 has none).
QString fixed(double value, int decimals, DigitGrouping grouping) {
    const bool negative = value < 0;
    const QString digits = QString::number(std::abs(value), 'f', std::max(0, decimals));
    if (grouping == DigitGrouping::None || !std::isfinite(value))
        return negative ? u'-' + digits : digits;
    const qsizetype point = digits.indexOf(u'.');
    const qsizetype integerLength = point < 0 ? digits.size() : point;
    QString grouped;
    grouped.reserve(digits.size() + integerLength / 3 + 1);
    if (negative)
        grouped.append(u'-');
    for (qsizetype i = 0; i < integerLength; ++i) {
        // Counts from the right: 1234567 has seven digits, so commas go before positions 1 and 4,
        // giving 1,234,567. The i > 0 test keeps 123456 from starting with one.
        if (i > 0 && (integerLength - i) % 3 == 0)
            grouped.append(u',');
        grouped.append(digits[i]);
    }
    if (point >= 0)
        grouped.append(QStringView(digits).mid(point));
    return grouped;
}

} // namespace

QString formatNumber(double value, int decimals) {
    return fixed(value, decimals, DigitGrouping::Thousands);
}

QString formatQuantity(double value, DigitGrouping grouping) {
    // The unrounded value decides: 2.999 is not integral and is written 3.00.
    return fixed(value, isIntegral(value) ? 0 : 2, grouping);
}

QString formatSignedQuantity(double value, DigitGrouping grouping) {
    const QString text = formatQuantity(value, grouping);
    return value > 0 ? u'+' + text : text;
}

QString formatMoney(double value, DigitGrouping grouping) {
    return u"¥"_s + fixed(value, 2, grouping);
}

QString formatShortestNumber(double value) {
    // Negative zero also compares equal to 0, so it is written without a minus.
    if (value == 0)
        return u"0"_s;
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

#pragma once

#include <QString>

#include <optional>

// A quantity as the warehouse screens print it: integral values without
// decimals (12), any other with exactly two (2.50), halves rounded away from zero.
QString quantityText(double value);
// The shortest text that reads back as the same number: 5, 2.5, 0.125.
QString shortestNumberText(double value);
// A typed or scanned number: surrounding spaces ignored, full-width digits
// accepted; nothing for empty text, letters, or an infinite value.
std::optional<double> parseDecimal(const QString& text);

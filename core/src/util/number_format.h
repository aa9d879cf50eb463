#pragma once

#include <QString>

#include <optional>

// How figures are written for people and read back from what they type. One
// module, free of widgets, so that a screen's state and its page write a
// quantity the same way and a state needs no control to format a number.

// The warehouse screens write quantities plainly (1200); the stocktake screens
// and the list modules group thousands (1,200).
enum class DigitGrouping { None, Thousands };

// Fixed-point text with exactly `decimals` digits after the point (none for 0)
// and thousands separators: 1234.5 gives 1,234.50. The sign follows the value,
// not the rounded text: -0.001 gives -0.00.
QString formatNumber(double value, int decimals = 2);

// A quantity: integral values without decimals (12), any other with exactly two
// (2.50), halves rounded away from zero (0.125 gives 0.13).
QString formatQuantity(double value, DigitGrouping grouping = DigitGrouping::None);

// A quantity with "+" before a positive value; a negative one carries its own
// minus: +3, -0.50, 0.
QString formatSignedQuantity(double value, DigitGrouping grouping = DigitGrouping::None);

// An amount of money: "¥" before the amount with two decimals and thousands
// separators: ¥1,234.50, and ¥-5.00 for a negative one. The warehouse screens'
// document summaries write it plainly: ¥1234.50.
QString formatMoney(double value, DigitGrouping grouping = DigitGrouping::Thousands);

// The shortest text that reads back as the same number, without separators, for
// an input to start from: 5, 2.5, 0.125.
QString formatShortestNumber(double value);

// A typed or scanned number: surrounding spaces ignored, full-width digits,
// point and minus accepted; nothing for empty text, letters, or a value that is
// not finite.
std::optional<double> parseDecimal(const QString& text);

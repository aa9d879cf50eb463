#pragma once

#include <QByteArray>
#include <QList>

// Code 128 symbols as the label printer draws them.
namespace code128 {

// The symbol values for `content`: a start code, the data in code set B, or
// in code set C wherever a run of digits makes it shorter, the checksum and
// the stop code. Bytes code set B cannot carry (controls, anything above 126)
// are left out.
QList<int> symbols(const QByteArray& content);

// The widths, in modules, of the bars and spaces that draw `symbols`,
// alternating and starting with a bar.
QList<int> moduleWidths(const QList<int>& symbols);

} // namespace code128

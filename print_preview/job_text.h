#pragma once

#include <QByteArray>
#include <QString>

// How the text in a job's bytes is encoded.
enum class PrinterTextEncoding { detect, gbk, utf8 };

namespace jobtext {

// UTF-8 when the bytes are valid UTF-8 with some character above ASCII,
// GBK otherwise: Chinese in GBK is almost never valid UTF-8.
PrinterTextEncoding detect(const QByteArray& bytes);

// The text as the printer reads it: a byte the code page has no character
// for reads as "?", as most printers print it.
QString decode(const QByteArray& bytes, PrinterTextEncoding encoding);

} // namespace jobtext

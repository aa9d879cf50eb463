#include "job_text.h"

#include <QStringDecoder>

#include <algorithm>

namespace jobtext {
namespace {

bool isAscii(const QByteArray& bytes) {
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return quint8(c) < 0x80; });
}

QString questionMarksForUnknown(QString text) {
    text.replace(QChar::ReplacementCharacter, u'?');
    return text;
}

// Without a converter for the code page (a platform without ICU), each
// two-byte character still takes its place, as a "?".
QString decodeGbkPlainly(const QByteArray& bytes) {
    QString text;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 byte = quint8(bytes.at(i));
        if (byte < 0x80) {
            text.append(QChar(char16_t(byte)));
            continue;
        }
        text.append(u'?');
        if (byte >= 0x81 && byte <= 0xFE && i + 1 < bytes.size())
            ++i;
    }
    return text;
}

} // namespace

PrinterTextEncoding detect(const QByteArray& bytes) {
    if (isAscii(bytes))
        return PrinterTextEncoding::gbk;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder only reports errors once the text is taken from it.
    const QString text = utf8(bytes);
    Q_UNUSED(text);
    return utf8.hasError() ? PrinterTextEncoding::gbk : PrinterTextEncoding::utf8;
}

QString decode(const QByteArray& bytes, PrinterTextEncoding encoding) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    if (encoding == PrinterTextEncoding::detect)
        encoding = detect(bytes);
    if (encoding == PrinterTextEncoding::utf8)
        return questionMarksForUnknown(QString::fromUtf8(bytes));
    QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
    if (!gbk.isValid())
        return decodeGbkPlainly(bytes);
    return questionMarksForUnknown(gbk(bytes));
}

} // namespace jobtext

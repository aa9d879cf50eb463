/*
 * Turns the raw bytes of an HTTP answer into text: the header yields a MIME type and a charset,
 * the charset picks a decoder, and Latin-1 takes over when none fits.
 */
#include "api/answer_text.h"

#include <QList>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

struct ContentType {
    QByteArray mime;
    QByteArray charset;
};

// A repeated charset parameter overrides the earlier one. Application/JSON; Charset="utf-8" gives
// application/json and utf-8.
ContentType parseContentType(const QByteArray& header) {
    ContentType result;
    const QList<QByteArray> parts = header.split(';');
    result.mime = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts.at(i).trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        // The size check keeps a lone quote from counting as a pair.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        result.charset = value.trimmed();
    }
    return result;
}

// Expects a lower-cased type; the suffix test admits application/problem+json.
bool isJsonMime(const QByteArray& mime) {
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

} // namespace

AnswerText decodeAnswerText(const QByteArray& bytes, const QByteArray& contentTypeHeader) {
    const ContentType type = parseContentType(contentTypeHeader);
    QByteArray charset = type.charset;
    if (charset.isEmpty() && isJsonMime(type.mime))
        charset = "UTF-8";
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) {
            // decode() returns a lazy proxy; converting it to QString does the decoding, so
            // hasError() must be asked afterwards.
            AnswerText out{decoder.decode(bytes), std::nullopt};
            if (decoder.hasError())
                out.error = u"响应内容不是有效的 %1 文本"_s.arg(QString::fromLatin1(decoder.name()));
            return out;
        }
    }
    return {QString::fromLatin1(bytes), std::nullopt};
}

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The text of an answer body as its Content-Type names it.
struct AnswerText {
    QString text;
    std::optional<QString> error; // the bytes are not valid in the charset the answer names
};

// JSON without a charset is UTF-8 by its own definition; a named charset the
// platform knows is honoured; anything else is read byte for byte as Latin-1,
// which cannot fail.
AnswerText decodeAnswerText(const QByteArray& bytes, const QByteArray& contentTypeHeader);

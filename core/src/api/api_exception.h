#pragma once

#include "api/api_error_kind.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// Per-field validation messages in the order the service listed the fields.
// A list of pairs rather than a QMap: screens show "the first message of the
// first field", which must be the service's first field, not the alphabetically
// first one.
using FieldErrors = QList<QPair<QString, QStringList>>;

// A classified failure of a service call. Despite the name it is a value that
// travels inside ApiResult; nothing throws it.
class ApiException {
public:
    ApiException() = default;
    ApiException(ApiErrorKind kind_, QString message_, std::optional<int> statusCode_ = std::nullopt,
                 std::optional<FieldErrors> fieldErrors_ = std::nullopt);

    ApiErrorKind kind = ApiErrorKind::unknown;
    QString message;
    std::optional<int> statusCode;          // absent for transport failures and time-outs
    std::optional<FieldErrors> fieldErrors; // only for 422 answers that carry some; never empty

    // The Chinese text to show; the service's own message only for the kinds
    // whose messages are meant for users (forbidden, validation, unknown).
    QString userMessage() const;
    // "ApiException(kind[/status]): message"
    QString toString() const;

    // The messages of `field`, empty when it has none.
    QStringList fieldMessages(const QString& field) const;
    // The first message of the first field, what forms show above their fields.
    std::optional<QString> firstFieldMessage() const;
    // What a screen says when an action failed: the first field message that
    // is not blank, else the user message.
    QString displayText() const;
};

/*
 * Turns a classified failure into text for diagnostics, forms and screens. displayText looks
 * through the field messages first and falls back on userMessage, which picks a fixed sentence by
 * kind or passes on the stored message.
 */
#include "api/api_exception.h"

using namespace Qt::StringLiterals;

ApiException::ApiException(ApiErrorKind kind_, QString message_, std::optional<int> statusCode_,
                           std::optional<FieldErrors> fieldErrors_)
    : kind(kind_)
    , message(std::move(message_))
    , statusCode(statusCode_)
    , fieldErrors(std::move(fieldErrors_)) {}

QString ApiException::userMessage() const {
    switch (kind) {
    case ApiErrorKind::network:
        return u"网络连接失败，请检查网络后重试"_s;
    case ApiErrorKind::timeout:
        return u"请求超时，请稍后重试"_s;
    case ApiErrorKind::unauthorized:
        return u"登录已过期，请重新登录"_s;
    case ApiErrorKind::forbidden:
        return message.isEmpty() ? u"没有操作权限"_s : message;
    case ApiErrorKind::notFound:
        return u"数据不存在或已被删除"_s;
    case ApiErrorKind::validation:
        return message.isEmpty() ? u"填写内容有误"_s : message;
    case ApiErrorKind::rateLimited:
        return u"操作过于频繁，请稍后再试"_s;
    case ApiErrorKind::server:
        return u"服务暂时不可用，请稍后重试"_s;
    case ApiErrorKind::unknown:
        break;
    }
    // Shared by the unknown kind and by a value outside the enumerators, so the user gets a
    // non-empty sentence either way.
    return message.isEmpty() ? u"操作失败"_s : message;
}

QString ApiException::toString() const {
    QString head = u"ApiException("_s + apiErrorKindName(kind);
    // A 404 reads "ApiException(notFound/404): ..."; without a status the slash goes too, as in
    // "ApiException(timeout): ...".
    if (statusCode)
        head += u'/' + QString::number(*statusCode);
    return head + u"): "_s + message;
}

QStringList ApiException::fieldMessages(const QString& field) const {
    if (fieldErrors) {
        for (const auto& [name, messages] : *fieldErrors) {
            if (name == field)
                return messages;
        }
    }
    // Absent field errors and an unlisted field look the same to the caller.
    return {};
}

std::optional<QString> ApiException::firstFieldMessage() const {
    // The checks run in this order because first() must not be called on an empty list. Later
    // fields are not tried: with name [] and price ["too low"] this gives nothing, while
    // displayText gives "too low".
    if (!fieldErrors || fieldErrors->isEmpty() || fieldErrors->first().second.isEmpty())
        return std::nullopt;
    return fieldErrors->first().second.first();
}

QString ApiException::displayText() const {
    // The first field that says something: a service may list a field with
    // no message (or a blank one) before the one that explains the refusal.
    if (fieldErrors) {
        for (const auto& field : *fieldErrors) {
            for (const QString& text : field.second) {
                if (!text.trimmed().isEmpty())
                    return text;
            }
        }
    }
    return userMessage();
}

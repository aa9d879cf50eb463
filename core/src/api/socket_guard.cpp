/*
 * Sorts Qt network errors by whether the connection itself failed, with the presence of a returned
 * message as the verdict.
 */
#include "api/socket_guard.h"

using namespace Qt::StringLiterals;

std::optional<QString> socketFailureMessage(QNetworkReply::NetworkError error, const QString& errorText) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        // Some platforms leave the text empty; a message is still owed.
        return errorText.isEmpty() ? u"网络连接中断"_s : errorText;
    // NoError, TimeoutError and ProxyTimeoutError land here too, so an empty result does not by
    // itself mean that the request succeeded.
    default:
        return std::nullopt;
    }
}

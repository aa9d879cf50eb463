#pragma once

#include <QNetworkReply>
#include <QString>

#include <optional>

// Tells socket-level failures (the connection could not be made or broke off)
// from the other transport failures. Only the former are worth repeating: a
// refused or dropped connection may work a moment later, a TLS or redirect or
// protocol failure will not.
//
// Gives the failure's message when `error` is a socket-level failure, nothing
// otherwise. `errorText` is the transport's own description.
std::optional<QString> socketFailureMessage(QNetworkReply::NetworkError error, const QString& errorText);

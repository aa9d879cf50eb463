/*
 * Sends blocking requests to the fault address of the development server: a POST arms a fault, a
 * DELETE clears them.
 */
#include "dev_faults.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace tour {

namespace {
// The address lies beside the API, not under it, so a base ending in "/api" loses those four
// characters: "host/api" gives "host/__dev/faults". A base without that ending is used as it is.
QUrl faultsUrl(const QString& apiBaseUrl) {
    QString base = apiBaseUrl;
    if (base.endsWith(u"/api"_s))
        base.chop(4);
    return QUrl(base + u"/__dev/faults"_s);
}

// The nested event loop holds the caller until the reply has finished, while the window's own
// events go on being handled. HTTP error statuses count as failures too.
bool send(const QByteArray& verb, const QUrl& url, const QByteArray& body) {
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    QNetworkReply* reply = network.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}
} // namespace

bool armFault(const QString& apiBaseUrl, const QByteArray& fault) {
    return send("POST", faultsUrl(apiBaseUrl), fault);
}

bool clearFaults(const QString& apiBaseUrl) {
    return send("DELETE", faultsUrl(apiBaseUrl), {});
}

} // namespace tour

#include "api/api_client.h"

#include "api/answer_text.h"
#include "api/socket_guard.h"
#include "util/json_bounded.h"
#include "util/json_num.h"
#include "util/logging.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMaxRepeats = 2; // a repeatable request is sent at most three times

// Header values must not carry line breaks: a token or id from a damaged
// preference file would otherwise inject headers.
QByteArray headerSafe(QByteArray value) {
    value.removeIf([](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return value;
}

// Percent-encodes keys and values ourselves: QUrlQuery leaves '+' as is, which
// servers read as a space.
QString encodeQuery(const QList<QPair<QString, QString>>& query) {
    QByteArray out;
    for (const auto& [key, value] : query) {
        if (value.isEmpty())
            continue;
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return QString::fromLatin1(out);
}

// Qt reports an HTTP error status as a reply error too; those replies are
// complete answers. Network-layer errors and protocol failures mean the answer
// is missing or cut short, even when a status line arrived first.
bool isCompleteAnswer(const QNetworkReply& reply) {
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const auto error = reply.error();
    if (error == QNetworkReply::NoError)
        return true;
    if (error < QNetworkReply::ProxyConnectionRefusedError) // the network-layer range
        return false;
    return error != QNetworkReply::ProtocolFailure && error != QNetworkReply::ProtocolUnknownError;
}

ApiErrorKind kindForStatus(int status) {
    switch (status) {
    case 401:
        return ApiErrorKind::unauthorized;
    case 403:
        return ApiErrorKind::forbidden;
    case 404:
        return ApiErrorKind::notFound;
    case 419:
    case 422:
        return ApiErrorKind::validation;
    case 429:
        return ApiErrorKind::rateLimited;
    default:
        return status >= 500 ? ApiErrorKind::server : ApiErrorKind::unknown;
    }
}

bool isBlank(std::string_view s) {
    return s.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

// The texts of the answers the client refuses although the service answered.
QString unreadableAnswerText() {
    return u"服务器返回的数据无法识别"_s;
}
QString tooDeepAnswerText() {
    return u"服务器返回的数据层级过深，已拒收"_s;
}
QString tooLargeAnswerText() {
    return u"服务器返回的数据过大（超过 16 MB），已拒收"_s;
}

// Scheme, host and port: where a bearer token may be sent.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    const auto defaultPort = [](const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        return scheme == u"https"_s ? 443 : scheme == u"http"_s ? 80 : -1;
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// The part of a URL that may go into a log line: no path, query or user info.
QString originOf(const QUrl& url) {
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString();
}

} // namespace

// One attempt's result and whether a repeatable request may try again after it.
struct ErpApiClient::Attempt {
    ApiResult<Json> result;
    bool transient = false;
};

struct ErpApiClient::RenewalFlight {
    std::optional<QString> replaced; // the token that expired
    bool done = false;
    std::optional<QString> token;
    // The token was cleared or replaced while the renewal ran (a sign-out, a
    // new sign-in): the renewal belongs to a session that has ended.
    bool sessionEnded = false;
    bool unauthorizedNotified = false;
    std::vector<std::coroutine_handle<>> waiters;
};

// Several requests wait for one renewal; a QCoro::Task has a single result that
// its first awaiter moves out, so the waiters share this flight instead.
struct ErpApiClient::RenewalAwaiter {
    std::shared_ptr<RenewalFlight> flight;
    bool await_ready() const noexcept { return flight->done; }
    void await_suspend(std::coroutine_handle<> waiter) { flight->waiters.push_back(waiter); }
    std::optional<QString> await_resume() const { return flight->token; }
};

ErpApiClient::ErpApiClient(QString baseUrl, QObject* parent)
    : QObject(parent)
    , m_nam(new QNetworkAccessManager(this)) {
    setBaseUrl(std::move(baseUrl));
}

ErpApiClient::~ErpApiClient() = default;

void ErpApiClient::setBaseUrl(QString url) {
    if (url.endsWith(u'/'))
        url.chop(1);
    m_baseUrl = std::move(url);
}

int ErpApiClient::tokenRenewalWaiters() const {
    return m_refreshing ? int(m_refreshing->waiters.size()) : 0;
}

QNetworkRequest ErpApiClient::buildRequest(const QString& path,
                                           const QList<QPair<QString, QString>>& query) const {
    QString joined = m_baseUrl;
    if (!path.startsWith(u'/'))
        joined += u'/';
    QUrl url(joined + path);
    if (!query.isEmpty()) {
        const QString encoded = encodeQuery(query);
        url.setQuery(encoded.isEmpty() ? QString() : encoded);
    }
    QNetworkRequest request(url);
    // Each redirect is checked against the request's origin before it is
    // followed: the bearer token must never reach another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/json");
    if (token && !token->isEmpty())
        request.setRawHeader("Authorization", headerSafe("Bearer " + token->toUtf8()));
    if (storeId)
        request.setRawHeader("X-Store-Id", QByteArray::number(*storeId));
    return request;
}

// The request methods are plain functions on purpose: g++ 12 destroys a
// brace-initialised temporary inside a co_await expression twice.
QCoro::Task<ApiResult<Json>> ErpApiClient::get(QString path, QList<QPair<QString, QString>> query,
                                               std::chrono::milliseconds timeout) {
    return execute(RequestSpec{
        "GET", std::move(path), std::move(query), std::nullopt, timeout, true, false, std::nullopt, {}});
}

namespace {
QByteArray bodyBytes(const std::optional<Json>& body) {
    if (!body)
        return "{}";
    // Replacing invalid UTF-8 instead of throwing keeps the no-throw promise.
    return QByteArray::fromStdString(body->dump(-1, ' ', false, Json::error_handler_t::replace));
}
} // namespace

QCoro::Task<ApiResult<Json>> ErpApiClient::post(QString path, std::optional<Json> body, PostOptions options) {
    return send("POST", std::move(path), std::move(body), std::move(options));
}

QCoro::Task<ApiResult<Json>> ErpApiClient::put(QString path, std::optional<Json> body,
                                               std::chrono::milliseconds timeout) {
    return execute(
        RequestSpec{"PUT", std::move(path), {}, bodyBytes(body), timeout, true, false, std::nullopt, {}});
}

QCoro::Task<ApiResult<Json>> ErpApiClient::patch(QString path, std::optional<Json> body) {
    return execute(RequestSpec{
        "PATCH", std::move(path), {}, bodyBytes(body), kDefaultTimeout, true, false, std::nullopt, {}});
}

QCoro::Task<ApiResult<Json>> ErpApiClient::send(QByteArray method, QString path, std::optional<Json> body,
                                                PostOptions options) {
    method = method.toUpper();
    std::optional<QByteArray> bytes;
    if (method != "GET")
        bytes = bodyBytes(body);
    return execute(RequestSpec{std::move(method),
                               std::move(path),
                               {},
                               std::move(bytes),
                               options.timeout,
                               options.idempotent,
                               options.tokenRenewal,
                               options.storeId,
                               std::move(options.headers)});
}

QCoro::Task<ApiResult<Json>> ErpApiClient::execute(RequestSpec spec) {
    int attempt = 0;
    bool renewed = false;
    for (;;) {
        Attempt sent = co_await sendOnce(spec);
        const std::optional<ApiException>& error = sent.result.error();

        if (error && error->kind == ApiErrorKind::unauthorized && !renewed && tokenRefresher &&
            !spec.tokenRenewal) {
            std::shared_ptr<RenewalFlight> flight = m_refreshing;
            if (!flight) {
                flight = std::make_shared<RenewalFlight>();
                flight->replaced = token;
                m_refreshing = flight;
                // Runs on its own; every waiter, this one included, awaits the flight.
                runRenewal(flight);
            }
            RenewalAwaiter renewal{flight};
            const std::optional<QString> renewedToken = co_await renewal;
            if (!renewedToken) {
                // Once per failed renewal: the requests that shared it must not
                // sign the user out once each. Nor may a renewal of an ended
                // session sign out the one that followed it.
                if (onUnauthorized && !flight->sessionEnded && !flight->unauthorizedNotified) {
                    flight->unauthorizedNotified = true;
                    const auto notify = onUnauthorized; // the callback may replace itself
                    notify();
                }
                co_return std::move(sent.result);
            }
            renewed = true; // the renewal has put its token in place
            continue;
        }

        if (!error || !spec.repeatable || !sent.transient || attempt >= kMaxRepeats)
            co_return std::move(sent.result);
        // A coarse timer may fire up to 5 % early; the pause is a lower bound.
        QTimer pause;
        pause.setTimerType(Qt::PreciseTimer);
        pause.setSingleShot(true);
        pause.start(m_retryBaseDelay * (1 << attempt));
        co_await pause;
        ++attempt;
    }
}

QCoro::Task<void> ErpApiClient::runRenewal(std::shared_ptr<RenewalFlight> flight) {
    std::optional<QString> renewedToken;
    try {
        // Our own copy: if the refresher is a coroutine lambda, its captures live in
        // the callable, which the session may replace while the renewal runs.
        const auto refresher = tokenRefresher;
        renewedToken = co_await refresher();
    } catch (...) {
        renewedToken.reset(); // a failing renewal gives nothing
    }
    if (renewedToken && renewedToken->isEmpty())
        renewedToken.reset();
    if (token != flight->replaced) {
        flight->sessionEnded = true;
        renewedToken.reset(); // must not bring back a token that was signed out
    }
    if (renewedToken)
        token = *renewedToken;

    flight->token = std::move(renewedToken);
    flight->done = true;
    if (m_refreshing == flight)
        m_refreshing.reset();
    const auto waiters = std::exchange(flight->waiters, {});
    for (const auto waiter : waiters)
        waiter.resume();
}

QCoro::Task<ErpApiClient::Attempt> ErpApiClient::sendOnce(const RequestSpec& spec) {
    QNetworkRequest request = buildRequest(spec.path, spec.query);
    if (spec.storeId)
        request.setRawHeader("X-Store-Id", QByteArray::number(*spec.storeId));
    for (const auto& [name, value] : spec.headers)
        request.setRawHeader(headerSafe(name), headerSafe(value));
    QNetworkReply* reply = nullptr;
    if (!spec.body)
        reply = m_nam->get(request);
    else if (spec.method == "POST")
        reply = m_nam->post(request, *spec.body);
    else if (spec.method == "PUT")
        reply = m_nam->put(request, *spec.body);
    else
        reply = m_nam->sendCustomRequest(request, spec.method, *spec.body);

    // Qt's transfer timeout only measures silence; a server that trickles bytes
    // must still end within the limit, so the whole attempt is bounded here.
    // The flags are set before abort(): abort() finishes the reply at once, and
    // this coroutine may then run on before the handler returns.
    bool timedOut = false;
    QTimer limit;
    limit.setTimerType(Qt::PreciseTimer);
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    limit.start(spec.timeout);

    // The body is taken as it arrives, so an answer beyond the limit is cut off
    // early instead of being held in memory whole.
    QByteArray body;
    bool tooLarge = false;
    const auto refuseBeyondLimit = [reply, &tooLarge](qint64 size) {
        if (size <= kJsonMaxBytes || tooLarge)
            return;
        tooLarge = true;
        reply->abort();
    };
    // Dropped once the reply is finished: they refer to this frame.
    QList<QMetaObject::Connection> watches;
    watches << connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuseBeyondLimit] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid())
            refuseBeyondLimit(announced.toLongLong());
    });
    watches << connect(reply, &QNetworkReply::readyRead, reply, [reply, &body, &tooLarge, refuseBeyondLimit] {
        if (tooLarge)
            return;
        body += reply->readAll();
        refuseBeyondLimit(body.size());
    });

    std::optional<QUrl> refusedRedirect;
    const QUrl origin = request.url();
    watches << connect(reply, &QNetworkReply::redirected, reply,
                       [reply, origin, &body, &refusedRedirect](const QUrl& target) {
                           if (sameOrigin(origin, target)) {
                               body.clear(); // whatever the redirect itself carried is not the answer
                               Q_EMIT reply->redirectAllowed();
                               return;
                           }
                           refusedRedirect = target;
                           reply->abort();
                       });

    co_await reply;
    limit.stop();
    for (const QMetaObject::Connection& watch : std::as_const(watches))
        disconnect(watch);

    // Deleted later, never while awaited.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
        reply, [](QNetworkReply* r) { r->deleteLater(); });

    if (refusedRedirect) {
        qCWarning(lcApi) << "refused a redirect from" << originOf(origin) << "to"
                         << originOf(*refusedRedirect);
        co_return Attempt{
            ApiResult<Json>::failure({ApiErrorKind::network, u"服务器要求跳转到其他地址，已拒绝"_s}), false};
    }
    if (tooLarge) {
        qCWarning(lcApi) << "refused an answer over" << kJsonMaxBytes << "bytes from" << spec.path;
        co_return Attempt{ApiResult<Json>::failure({ApiErrorKind::unknown, tooLargeAnswerText()}), false};
    }

    if (timedOut || reply->error() == QNetworkReply::TimeoutError)
        co_return Attempt{ApiResult<Json>::failure({ApiErrorKind::timeout, u"请求超时"_s}), true};

    if (!isCompleteAnswer(*reply)) {
        const QString text = reply->errorString();
        if (const auto socketMessage = socketFailureMessage(reply->error(), text))
            co_return Attempt{ApiResult<Json>::failure({ApiErrorKind::network, *socketMessage}), true};
        co_return Attempt{ApiResult<Json>::failure({ApiErrorKind::network, text}), false};
    }

    body += reply->readAll();
    if (body.size() > kJsonMaxBytes)
        co_return Attempt{ApiResult<Json>::failure({ApiErrorKind::unknown, tooLargeAnswerText()}), false};
    // Qt drops the length header when it unpacks a compressed body itself, so
    // one that is still there counts the bytes we hold. Fewer of them mean the
    // answer broke off, whatever the transport made of it.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && body.size() < announced.toLongLong()) {
        qCWarning(lcApi) << "answer to" << spec.path << "broke off after" << body.size() << "of"
                         << announced.toLongLong() << "bytes";
        co_return Attempt{ApiResult<Json>::failure({ApiErrorKind::network, u"服务器的应答不完整"_s}), true};
    }

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const AnswerText decoded = decodeAnswerText(body, reply->rawHeader("Content-Type"));
    if (decoded.error)
        co_return Attempt{ApiResult<Json>::failure({ApiErrorKind::unknown, *decoded.error}), false};

    ApiResult<Json> result = decodeAnswer(status, decoded.text);
    if (const auto& error = result.error(); error && !error->statusCode)
        qCWarning(lcApi) << "answer to" << spec.path << "with status" << status
                         << "refused:" << error->message;
    // A page instead of JSON is what a captive portal or a proxy answers; it may
    // be gone a moment later, so a request that may be repeated tries again.
    const bool transient = result.error() && (result.error()->kind == ApiErrorKind::server ||
                                              result.error()->kind == ApiErrorKind::network);
    co_return Attempt{std::move(result), transient};
}

ApiResult<Json> ErpApiClient::decodeAnswer(int status, const QString& text) {
    const std::string utf8 = text.toStdString();
    const bool success = status >= 200 && status <= 299;

    std::optional<Json> json;
    JsonRefusal refusal = JsonRefusal::none;
    if (!isBlank(utf8)) {
        std::optional<Json> parsed = parseJsonBounded(utf8, &refusal);
        if (parsed && parsed->is_object())
            json = std::move(parsed);
        else if (parsed && parsed->is_array())
            json = Json{{"data", std::move(*parsed)}};
        else if (parsed)
            refusal = JsonRefusal::malformed; // a bare number or text is no answer either
    }

    // Too much is refused whatever the status; the transport stops reading
    // such answers early, this catches text handed in from elsewhere.
    if (refusal == JsonRefusal::tooLarge)
        return ApiResult<Json>::failure({ApiErrorKind::unknown, tooLargeAnswerText()});

    if (success) {
        // A 2xx proves nothing unless its body is the service's: a captive
        // portal, a proxy or a wrong address answers 200 with a page. No
        // status is kept, as with every failure where the service was not heard.
        if (refusal == JsonRefusal::tooDeep)
            return ApiResult<Json>::failure({ApiErrorKind::unknown, tooDeepAnswerText()});
        if (refusal == JsonRefusal::malformed)
            return ApiResult<Json>::failure({ApiErrorKind::network, unreadableAnswerText()});
        return ApiResult<Json>::success(json ? std::move(*json) : Json::object());
    }

    const QString message = extractMessage(json ? &*json : nullptr, status);
    if (status == 422 && json)
        return ApiResult<Json>::failure(
            {ApiErrorKind::validation, message, status, extractFieldErrors(*json)});
    return ApiResult<Json>::failure({kindForStatus(status), message, status});
}

QString ErpApiClient::extractMessage(const Json* json, int status) {
    if (json) {
        const Json* value = &jsonAt(*json, "message");
        if (value->is_null())
            value = &jsonAt(*json, "error");
        if (value->is_string() && !isBlank(value->get_ref<const std::string&>()))
            return QString::fromStdString(value->get_ref<const std::string&>());

        // The first field's first message; a blank one says nothing, and
        // would reach the clerk as an empty toast.
        const Json& errors = jsonAt(*json, "errors");
        if (errors.is_object() && !errors.empty()) {
            const Json& first = errors.begin().value();
            const Json* text = first.is_array() && !first.empty() ? &first.front() : &first;
            if (text->is_string() && !isBlank(text->get_ref<const std::string&>()))
                return QString::fromStdString(text->get_ref<const std::string&>());
            if (text != &first && !text->is_string() && !text->is_null())
                return jsonText(*text);
        }
    }
    if (status == 403)
        return u"您没有执行此操作的权限"_s;
    return u"HTTP "_s + QString::number(status);
}

std::optional<FieldErrors> ErpApiClient::extractFieldErrors(const Json& json) {
    const Json& errors = jsonAt(json, "errors");
    if (!errors.is_object())
        return std::nullopt;
    FieldErrors out;
    for (const auto& [key, value] : errors.items()) {
        QStringList messages;
        if (value.is_array()) {
            for (const Json& element : value)
                messages.append(jsonText(element));
        } else if (value.is_string()) {
            messages.append(QString::fromStdString(value.get_ref<const std::string&>()));
        } else {
            continue;
        }
        out.append({QString::fromStdString(key), messages});
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::vector<Json> ErpApiClient::extractList(const Json& body) {
    const Json& data = jsonAt(body, "data");
    const Json& v = data.is_null() ? body : data;

    const Json* rows = nullptr;
    if (v.is_array()) {
        rows = &v;
    } else if (v.is_object()) {
        const Json* w = &jsonAt(v, "data");
        if (w->is_null())
            w = &jsonAt(v, "items");
        if (w->is_null())
            w = &jsonAt(v, "list");
        if (w->is_array())
            rows = w;
    }

    std::vector<Json> out;
    if (!rows)
        return out;
    out.reserve(rows->size());
    for (const Json& row : *rows) {
        if (row.is_object())
            out.push_back(row);
    }
    return out;
}

namespace {
// Paging values are numbers; numeric texts are accepted too, anything else keeps
// the default. Values beyond int (a page number never is) keep it as well.
int pageValue(const Json& v, int fallback) {
    const auto n = jsonIntTruncOrNull(v);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return fallback;
    return int(*n);
}

bool hasPaging(const Json& m) {
    return !jsonAt(m, "current_page").is_null() || !jsonAt(m, "last_page").is_null() ||
           !jsonAt(m, "total").is_null();
}
} // namespace

Pagination ErpApiClient::extractPagination(const Json& body) {
    Pagination out;
    const Json& data = jsonAt(body, "data");
    const Json& source = data.is_object() ? data : body;
    const Json& meta = jsonAt(source, "meta");
    const Json* m = meta.is_null() ? &source : &meta;
    // A "data" object without paging of its own (rows under "items") with
    // the paging beside it.
    if (data.is_object() && !hasPaging(*m) && jsonAt(body, "meta").is_object())
        m = &jsonAt(body, "meta");
    if (!m->is_object())
        return out;
    out.currentPage = pageValue(jsonAt(*m, "current_page"), 1);
    out.lastPage = pageValue(jsonAt(*m, "last_page"), 1);
    out.total = jsonIntTruncOrNull(jsonAt(*m, "total")).value_or(0);
    return out;
}

#pragma once

#include "api/api_result.h"
#include "api/list_page.h"
#include "util/json.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QString>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

// Outside ErpApiClient only because a nested struct with member initializers
// cannot be a default argument of its enclosing class's functions.
struct ApiPostOptions {
    bool idempotent = false;                  // safe to repeat after a transient failure
    std::chrono::milliseconds timeout{30000}; // per attempt
    bool tokenRenewal = false;                // issued by the token renewal: a 401 is final
    // The store the work belongs to when it is not the one signed in now: a
    // replay of queued work is booked in the store it was made in.
    std::optional<qint64> storeId;
    // Further headers of this request only (an idempotency key).
    QList<QPair<QByteArray, QByteArray>> headers;
};

// The one way to the ERP service. Joins base URL and path, adds the JSON,
// bearer and store headers, bounds every attempt in time, repeats repeatable
// requests after transient failures, and renews an expired token once for all
// requests that hit the expiry together. Every outcome comes back as an
// ApiResult; nothing throws to the caller.
//
// Lives for the whole process: it owns the network manager, and QCoro never
// resumes a coroutine whose awaited reply was deleted under it.
class ErpApiClient : public QObject {
    Q_OBJECT
public:
    using PostOptions = ApiPostOptions;
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

    explicit ErpApiClient(QString baseUrl, QObject* parent = nullptr);
    ~ErpApiClient() override;

    QString baseUrl() const { return m_baseUrl; }
    // One trailing "/" is dropped so that joining with "/path" gives one slash.
    void setBaseUrl(QString url);

    // Written directly by the session.
    std::optional<QString> token;
    std::optional<qint64> storeId;
    std::function<QCoro::Task<std::optional<QString>>()> tokenRefresher;
    std::function<void()> onUnauthorized; // called, not awaited, when renewal gives nothing

    // Query entries with an empty value are not sent.
    QCoro::Task<ApiResult<Json>> get(QString path, QList<QPair<QString, QString>> query = {},
                                     std::chrono::milliseconds timeout = kDefaultTimeout);
    // A missing body is sent as "{}". Repeated only when options.idempotent.
    QCoro::Task<ApiResult<Json>> post(QString path, std::optional<Json> body = std::nullopt,
                                      PostOptions options = {});
    QCoro::Task<ApiResult<Json>> put(QString path, std::optional<Json> body,
                                     std::chrono::milliseconds timeout = kDefaultTimeout);
    QCoro::Task<ApiResult<Json>> patch(QString path, std::optional<Json> body = std::nullopt);
    // Any method with every option; a missing body is sent as "{}" except for GET.
    QCoro::Task<ApiResult<Json>> send(QByteArray method, QString path, std::optional<Json> body,
                                      PostOptions options);

    // The rows of a list answer (a bare array, or under "data", "data"."data",
    // "items" or "list"), each an object copy the caller may change.
    static std::vector<Json> extractList(const Json& body);
    // The paging of a list answer, (1, 1, 0) when it has none: read inside
    // "data" (a paginator, or its "meta"), else beside it in the answer's
    // "meta", or from the answer itself when it has no "data" object.
    static Pagination extractPagination(const Json& body);

    // The answer's status and decoded text as a result. Public for the
    // benchmark and for callers that hold an answer from elsewhere.
    static ApiResult<Json> decodeAnswer(int status, const QString& text);
    static QString extractMessage(const Json* json, int status);
    static std::optional<FieldErrors> extractFieldErrors(const Json& json);

    // The request one attempt sends (URL and headers, in sending order).
    // Public so tests can check the header order, which HTTP servers do not keep.
    QNetworkRequest buildRequest(const QString& path, const QList<QPair<QString, QString>>& query = {}) const;

    // The wait before the first repeat; later repeats double it. Tests of other
    // parts shorten it.
    void setRetryBaseDelay(std::chrono::milliseconds delay) { m_retryBaseDelay = delay; }
    std::chrono::milliseconds retryBaseDelay() const { return m_retryBaseDelay; }

    // Requests waiting for the token renewal in flight (0 when none runs).
    int tokenRenewalWaiters() const;

private:
    struct RequestSpec {
        QByteArray method;
        QString path;
        QList<QPair<QString, QString>> query;
        std::optional<QByteArray> body; // absent: sent without body (GET)
        std::chrono::milliseconds timeout;
        bool repeatable = false;
        bool tokenRenewal = false;
        std::optional<qint64> storeId;
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    struct Attempt;
    struct RenewalFlight;
    struct RenewalAwaiter;

    QCoro::Task<ApiResult<Json>> execute(RequestSpec spec);
    // `spec` lives in the awaiting execute frame.
    QCoro::Task<Attempt> sendOnce(const RequestSpec& spec);
    QCoro::Task<void> runRenewal(std::shared_ptr<RenewalFlight> flight);

    QNetworkAccessManager* m_nam;
    QString m_baseUrl;
    std::chrono::milliseconds m_retryBaseDelay{600};
    std::shared_ptr<RenewalFlight> m_refreshing; // the renewal in flight, shared by all waiting requests
};

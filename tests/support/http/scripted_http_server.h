#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace testsupport {

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray path;   // decoded, without the query
    QByteArray target; // as sent: percent-encoded path and query
    // Header names as sent; the server's parser sorts them, so their order here
    // is not the order on the wire.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::steady_clock::time_point receivedAt;

    bool hasHeader(const QByteArray& name) const; // case-insensitive
    QByteArray header(const QByteArray& name) const;
};

// What the server answers to one request.
struct ScriptedAnswer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json"; // empty: no Content-Type header at all
    QList<QPair<QByteArray, QByteArray>> headers;
    std::chrono::milliseconds delay{0}; // waited before answering; cut short when the server stops
    // Close the connection after this many body bytes, although the headers
    // announced the whole body: a server that dies mid-answer.
    std::optional<qsizetype> dropAfterBytes;
    // Send the body `trickleBytes` at a time with `trickleEvery` between pieces:
    // a server that is slow but never silent for long.
    qsizetype trickleBytes = 0;
    std::chrono::milliseconds trickleEvery{0};

    static ScriptedAnswer json(int status, QByteArray body);
    // Any bytes with any Content-Type, for charset and non-JSON answers.
    static ScriptedAnswer raw(int status, QByteArray body, QByteArray contentType);
    // Never answers while the test runs.
    static ScriptedAnswer stall();
    ScriptedAnswer after(std::chrono::milliseconds wait) const;
    ScriptedAnswer droppedAfter(qsizetype bytes) const;
    ScriptedAnswer trickled(qsizetype bytes, std::chrono::milliseconds every) const;
};

// A real HTTP/1.1 server on 127.0.0.1 (a free port) answering from a script:
// per method and path a queue of answers (the last one repeats), then a handler
// function for everything else (by default 404 {"message":"no script"}).
// Every request is recorded. The server runs on its own threads; handlers must
// be thread-safe, everything else may be called from the test thread.
class ScriptedHttpServer {
public:
    using Handler = std::function<ScriptedAnswer(const RecordedRequest&)>;

    ScriptedHttpServer();
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>" followed by `path`.
    QString url(const QString& path = {}) const;

    // Answers for `method` `path` (exact, decoded, without query), in order; the
    // last answer repeats. Replaces an earlier script for the same route.
    void script(const QByteArray& method, const QByteArray& path, QList<ScriptedAnswer> answers);
    void script(const QByteArray& method, const QByteArray& path, ScriptedAnswer answer);
    // Called (on a server thread) for requests without a script.
    void setHandler(Handler handler);

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const QByteArray& method, const QByteArray& path) const;
    int requestCount() const;
    int requestCount(const QByteArray& method, const QByteArray& path) const;
    // Runs the Qt event loop until `count` requests arrived in all (or to the
    // route when given); false when `timeoutMs` passed first.
    bool waitForRequests(int count, int timeoutMs = 10000) const;
    bool waitForRequests(const QByteArray& method, const QByteArray& path, int count,
                         int timeoutMs = 10000) const;

    // Forgets scripts, handler and recorded requests.
    void reset();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace testsupport

/*
 * Serves scripted HTTP answers to a client under test and keeps what the client sent. Each request
 * is copied into a record, matched to a queued answer, the handler or a 404, and then sent whole,
 * late, in pieces or cut off. Server threads and the test thread share the scripts, handler and
 * record under one mutex, and a condition variable ends pending waits when the server is
 * destroyed.
 */
#include "scripted_http_server.h"

#include <QTest>

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace testsupport {

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Returns the first match in stored order. An empty result means either no such header or an empty
// value; hasHeader() tells the two apart.
QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

ScriptedAnswer ScriptedAnswer::json(int status, QByteArray body) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

ScriptedAnswer ScriptedAnswer::raw(int status, QByteArray body, QByteArray contentType) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = std::move(contentType);
    return answer;
}

ScriptedAnswer ScriptedAnswer::stall() {
    // The hour is meant to outlast the client's patience, not the test: destroying the server cuts
    // the wait short.
    return json(200, "{}").after(std::chrono::hours(1));
}

// Like the other modifiers it changes a copy, so calls chain and one answer can be the base of
// several variants.
ScriptedAnswer ScriptedAnswer::after(std::chrono::milliseconds wait) const {
    ScriptedAnswer answer = *this;
    answer.delay = wait;
    return answer;
}

ScriptedAnswer ScriptedAnswer::droppedAfter(qsizetype bytes) const {
    ScriptedAnswer answer = *this;
    answer.dropAfterBytes = bytes;
    return answer;
}

ScriptedAnswer ScriptedAnswer::trickled(qsizetype bytes, std::chrono::milliseconds every) const {
    ScriptedAnswer answer = *this;
    answer.trickleBytes = bytes;
    answer.trickleEvery = every;
    return answer;
}

struct ScriptedHttpServer::Private {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::map<std::pair<QByteArray, QByteArray>, QList<ScriptedAnswer>> scripts;
    Handler handler;
    QList<RecordedRequest> recorded;

    ScriptedAnswer answerFor(const RecordedRequest& request) {
        Handler fallback;
        {
            // Recording and choosing happen under one lock, so the recorded order is also the
            // order in which queued answers are handed out. The record is made before any delay,
            // so a stalled request already counts as received.
            const std::lock_guard lock(mutex);
            recorded.append(request);
            const auto it = scripts.find({request.method, request.path});
            if (it != scripts.end() && !it->second.isEmpty())
                return it->second.size() > 1 ? it->second.takeFirst() : it->second.first();
            fallback = handler;
        }
        // Runs on a copy with the mutex released, so a handler may itself call requests() or
        // script() without deadlocking.
        if (fallback)
            return fallback(request);
        return ScriptedAnswer::json(404, R"({"message":"no script"})");
    }

    // Returns false when the server stops during the wait.
    bool wait(std::chrono::milliseconds delay) {
        // The mutex is released while waiting, so other requests are still recorded and answered
        // during a long delay. If the server is already stopping, this returns false at once.
        std::unique_lock lock(mutex);
        return !stopped.wait_for(lock, delay, [this] { return stopping; });
    }

    void serve(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest request;
        request.method = QByteArray::fromStdString(req.method);
        request.path = QByteArray::fromStdString(req.path);
        request.target = QByteArray::fromStdString(req.target);
        for (const auto& [name, value] : req.headers)
            request.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
        request.body = QByteArray::fromStdString(req.body);
        request.receivedAt = std::chrono::steady_clock::now();

        const ScriptedAnswer answer = answerFor(request);
        if (answer.delay.count() > 0 && !wait(answer.delay)) {
            res.status = 503;
            return;
        }

        res.status = answer.status;
        for (const auto& [name, value] : answer.headers)
            res.set_header(name.toStdString(), value.toStdString());
        if (!answer.contentType.isEmpty())
            res.set_header("Content-Type", answer.contentType.toStdString());

        // Tests whether a drop point is set, not its value: dropping after 0 bytes sends the
        // headers and no body.
        if (answer.dropAfterBytes || answer.trickleBytes > 0) {
            // Shared with the provider, which is still called after this function has returned and
            // the answer is gone.
            const auto body = std::make_shared<std::string>(answer.body.toStdString());
            // A drop point beyond the end is clamped to the body size, so the whole body is sent.
            const size_t cut = answer.dropAfterBytes
                                   ? std::min<size_t>(size_t(*answer.dropAfterBytes), body->size())
                                   : body->size();
            const size_t piece = answer.trickleBytes > 0 ? size_t(answer.trickleBytes) : body->size();
            const auto every = answer.trickleEvery;
            // The provider is asked for the bytes not given yet; refusing the
            // rest makes the server close the connection.
            res.set_content_provider(
                body->size(), answer.contentType.toStdString(),
                [this, body, cut, piece, every](size_t offset, size_t length, httplib::DataSink& sink) {
                    if (offset >= cut)
                        return false;
                    // No pause before the first piece. A stop during a later pause ends the answer
                    // early.
                    if (every.count() > 0 && offset > 0 && !wait(every))
                        return false;
                    // For a 10-byte body dropped after 4 and trickled by 3, offset 0 sends 3
                    // bytes, offset 3 sends 1, and offset 4 is refused.
                    sink.write(body->data() + offset, std::min({length, cut - offset, piece}));
                    return true;
                });
            return;
        }
        res.body = answer.body.toStdString();
    }
};

ScriptedHttpServer::ScriptedHttpServer()
    : d(std::make_unique<Private>()) {
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        d->serve(req, res);
    };
    d->server.Get(".*", handler);
    d->server.Post(".*", handler);
    d->server.Put(".*", handler);
    d->server.Patch(".*", handler);
    d->server.Delete(".*", handler);
    d->server.Options(".*", handler);
    // Bound before the thread starts, so the port is known once the constructor returns.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        qFatal("ScriptedHttpServer: cannot bind 127.0.0.1");
    // An idle keep-alive connection holds a server thread, and so the
    // destructor, for up to this long after the client went quiet.
    d->server.set_keep_alive_timeout(1);
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // stop() is a no-op before the accept loop runs; a server destroyed right
    // away would otherwise never stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!d->server.is_running()) {
        if (std::chrono::steady_clock::now() > deadline)
            qFatal("ScriptedHttpServer: the accept loop did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ScriptedHttpServer::~ScriptedHttpServer() {
    {
        // Set under the mutex so that a thread about to wait cannot miss the change. Waits are
        // woken before the join, which would otherwise last until the longest scripted delay ran
        // out.
        const std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->stopped.notify_all();
    d->server.stop();
    d->thread.join();
}

int ScriptedHttpServer::port() const {
    return d->port;
}

QString ScriptedHttpServer::url(const QString& path) const {
    return u"http://127.0.0.1:"_s + QString::number(d->port) + path;
}

void ScriptedHttpServer::script(const QByteArray& method, const QByteArray& path,
                                QList<ScriptedAnswer> answers) {
    const std::lock_guard lock(d->mutex);
    d->scripts[{method, path}] = std::move(answers);
}

void ScriptedHttpServer::script(const QByteArray& method, const QByteArray& path, ScriptedAnswer answer) {
    script(method, path, QList<ScriptedAnswer>{std::move(answer)});
}

// Applies to requests that have not yet picked their answer; one that already copied the old
// handler still runs it.
void ScriptedHttpServer::setHandler(Handler handler) {
    const std::lock_guard lock(d->mutex);
    d->handler = std::move(handler);
}

// Hands out a copy, so the caller can go through it while server threads keep recording.
QList<RecordedRequest> ScriptedHttpServer::requests() const {
    const std::lock_guard lock(d->mutex);
    return d->recorded;
}

QList<RecordedRequest> ScriptedHttpServer::requests(const QByteArray& method, const QByteArray& path) const {
    QList<RecordedRequest> out;
    const std::lock_guard lock(d->mutex);
    for (const RecordedRequest& request : d->recorded) {
        if (request.method == method && request.path == path)
            out.append(request);
    }
    return out;
}

int ScriptedHttpServer::requestCount() const {
    const std::lock_guard lock(d->mutex);
    return int(d->recorded.size());
}

// Takes no lock here because requests() does; the mutex is not recursive.
int ScriptedHttpServer::requestCount(const QByteArray& method, const QByteArray& path) const {
    return int(requests(method, path).size());
}

bool ScriptedHttpServer::waitForRequests(int count, int timeoutMs) const {
    // Polls while Qt events are processed, so a client living on this thread can send the awaited
    // requests. Compared with >= because several may arrive between two polls.
    return QTest::qWaitFor([&] { return requestCount() >= count; }, timeoutMs);
}

bool ScriptedHttpServer::waitForRequests(const QByteArray& method, const QByteArray& path, int count,
                                         int timeoutMs) const {
    return QTest::qWaitFor([&] { return requestCount(method, path) >= count; }, timeoutMs);
}

// The port and the running server stay as they are. A request that already has its answer still
// finishes with it.
void ScriptedHttpServer::reset() {
    const std::lock_guard lock(d->mutex);
    d->scripts.clear();
    d->handler = nullptr;
    d->recorded.clear();
}

} // namespace testsupport

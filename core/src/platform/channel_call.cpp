#include "platform/channel_call.h"

#include "util/task_timeout.h"

#include <engine/messenger.h>

#include <QPointer>

#include <coroutine>
#include <optional>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Waits for one PendingReply. The answer is taken on the spot when finished()
// is emitted (the messenger already emits it on the UI thread, after the
// caller connected), rather than through a second queued hop to an object
// that has deleteLater() pending. A reply destroyed unanswered resumes the
// caller with an error instead of leaving it suspended for good.
class ReplyAwaiter {
public:
    explicit ReplyAwaiter(engine::PendingReply* pending)
        : m_pending(pending) {}

    bool await_ready() const noexcept { return m_pending.isNull(); }

    void await_suspend(std::coroutine_handle<> caller) {
        m_caller = caller;
        m_finished = QObject::connect(m_pending, &engine::PendingReply::finished, m_pending,
                                      [this](const engine::MethodReply& reply) { resume(reply); });
        m_destroyed = QObject::connect(m_pending, &QObject::destroyed, [this] {
            resume(engine::MethodReply::failure(QString::fromLatin1(engine::kNotImplemented),
                                                u"The service went away before answering"_s));
        });
    }

    engine::MethodReply await_resume() {
        if (!m_reply)
            return engine::MethodReply::failure(QString::fromLatin1(engine::kNotImplemented),
                                                u"The service went away before answering"_s);
        return *std::move(m_reply);
    }

private:
    void resume(engine::MethodReply reply) {
        // Both connections go first: resuming may finish the caller and free this awaiter.
        QObject::disconnect(m_finished);
        QObject::disconnect(m_destroyed);
        m_reply = std::move(reply);
        std::exchange(m_caller, nullptr).resume();
    }

    QPointer<engine::PendingReply> m_pending;
    std::coroutine_handle<> m_caller;
    std::optional<engine::MethodReply> m_reply;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
};

} // namespace

QCoro::Task<engine::MethodReply> callChannel(engine::Messenger& messenger, QString channel, QString method,
                                             QVariant arguments) {
    co_return co_await ReplyAwaiter(messenger.invokeMethod(channel, method, arguments));
}

QCoro::Task<engine::MethodReply> callChannelWithin(engine::Messenger& messenger, QString channel,
                                                   QString method, QVariant arguments,
                                                   std::chrono::milliseconds limit) {
    std::optional<engine::MethodReply> reply =
        co_await withTimeout(callChannel(messenger, channel, method, std::move(arguments)), limit);
    if (!reply)
        co_return engine::MethodReply::failure(
            u"timeout"_s, u"The service on %1 did not answer %2 in time"_s.arg(channel, method));
    co_return *std::move(reply);
}

} // namespace platform

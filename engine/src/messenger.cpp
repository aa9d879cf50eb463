/*
 * Routes method calls to one handler per channel and fans events out to the channel's listeners.
 * Replies and events both pass through this object's event queue, so callbacks run on its thread
 * and not from within the sending call. The handler and listener tables have no lock and belong to
 * that thread; only the reply function and the two send functions hop over from others. A
 * channel's first listener starts its stream handler and the last to leave stops it.
 */
#include "engine/messenger.h"

#include <QThread>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace engine {

Messenger::Messenger(QObject* parent)
    : QObject(parent) {
    qRegisterMetaType<engine::MethodReply>();
}

Messenger::~Messenger() {
    // Only cuts the connections to the contexts; onCancel is not called for listeners still
    // registered.
    for (auto& [id, listener] : m_listeners)
        QObject::disconnect(listener.destroyedConnection);
}

void Messenger::setMethodHandler(const QString& channel, MethodHandler handler) {
    // An empty handler takes the channel off, so later calls on it answer notImplemented.
    if (handler)
        m_methodHandlers.insert(channel, std::move(handler));
    else
        m_methodHandlers.remove(channel);
}

void Messenger::setEventStreamHandler(const QString& channel, EventStreamHandler handler) {
    m_streamHandlers.insert(channel, std::move(handler));
}

PendingReply* Messenger::invokeMethod(const QString& channel, const QString& method,
                                      const QVariant& arguments) {
    auto* pending = new PendingReply(this);
    QPointer<PendingReply> guard(pending);
    ++m_pendingReplies;
    // Replies may come from a service's worker thread; hop back to ours and
    // always deliver after the caller had a chance to connect.
    // One answer per call; a second one from a confused handler is dropped.
    auto answered = std::make_shared<std::atomic_bool>(false);
    ReplyFn reply = [this, guard, answered](MethodReply answer) {
        if (answered->exchange(true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this, guard, answer = std::move(answer)] {
                // Counted down before the guard check, so a call whose PendingReply was deleted
                // early still leaves the count.
                --m_pendingReplies;
                if (!guard)
                    return;
                Q_EMIT guard->finished(answer);
                guard->deleteLater();
            },
            Qt::QueuedConnection);
    };

    const auto handler = m_methodHandlers.constFind(channel);
    if (handler == m_methodHandlers.constEnd()) {
        // Takes the same queued path as a handler's answer, so the caller can still connect to
        // finished() first.
        reply(MethodReply::failure(QString::fromLatin1(kNotImplemented),
                                   u"No channel named %1"_s.arg(channel)));
        return pending;
    }
    (*handler)(method, arguments, std::move(reply));
    return pending;
}

int Messenger::listen(const QString& channel, QObject* context, EventFn onEvent, EventErrorFn onError,
                      const QVariant& arguments) {
    Q_ASSERT(context);
    const int id = m_nextListenerId++;
    Listener listener{channel, context, std::move(onEvent), std::move(onError), {}};
    listener.destroyedConnection =
        connect(context, &QObject::destroyed, this, [this, id] { removeListener(id); });
    // Asked before the new entry goes in: 0 here means onListen runs with this caller's arguments,
    // while a second listener sees 1 and its arguments go unused.
    const bool first = listenerCount(channel) == 0;
    m_listeners.emplace(id, std::move(listener));
    if (first) {
        const auto handler = m_streamHandlers.constFind(channel);
        if (handler != m_streamHandlers.constEnd() && handler->onListen)
            handler->onListen(arguments);
    }
    return id;
}

void Messenger::cancelListening(int listenerId) {
    const auto it = m_listeners.find(listenerId);
    if (it == m_listeners.end())
        return;
    QObject::disconnect(it->second.destroyedConnection);
    removeListener(listenerId);
}

void Messenger::removeListener(int listenerId) {
    const auto it = m_listeners.find(listenerId);
    if (it == m_listeners.end())
        return;
    // Copied because the erase destroys the string it comes from, and the count and handler lookup
    // below still need it.
    const QString channel = it->second.channel;
    m_listeners.erase(it);
    if (listenerCount(channel) == 0) {
        const auto handler = m_streamHandlers.constFind(channel);
        if (handler != m_streamHandlers.constEnd() && handler->onCancel)
            handler->onCancel();
    }
}

int Messenger::listenerCount(const QString& channel) const {
    int count = 0;
    for (const auto& [id, listener] : m_listeners)
        count += listener.channel == channel ? 1 : 0;
    return count;
}

void Messenger::sendEvent(const QString& channel, const QVariant& event) {
    // Queued even on the messenger's own thread, so who hears the event is settled at delivery: a
    // listener that cancels in between misses it.
    QMetaObject::invokeMethod(
        this, [this, channel, event] { deliver(channel, event, nullptr); }, Qt::QueuedConnection);
}

void Messenger::sendEventError(const QString& channel, const QString& code, const QString& message) {
    QMetaObject::invokeMethod(
        this, [this, channel, error = ChannelError{code, message}] { deliver(channel, {}, &error); },
        Qt::QueuedConnection);
}

void Messenger::deliver(const QString& channel, const QVariant& event, const ChannelError* error) {
    // A listener may cancel itself or others from its callback: collect ids first
    // and look each one up again before calling it.
    std::vector<int> ids;
    // Ids rise with each listen(), so the map order calls older listeners first; one added during
    // a callback misses this event.
    for (const auto& [id, listener] : m_listeners)
        if (listener.channel == channel)
            ids.push_back(id);
    for (const int id : ids) {
        const auto it = m_listeners.find(id);
        if (it == m_listeners.end() || !it->second.context)
            continue;
        if (error) {
            // Calls a copy, as a callback that cancels itself erases the entry holding the
            // original. A listener without onError skips the error.
            if (auto onError = it->second.onError)
                onError(*error);
        } else if (auto onEvent = it->second.onEvent) {
            onEvent(event);
        }
    }
}

} // namespace engine

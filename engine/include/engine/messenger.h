#pragma once

#include "engine/channel_types.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

namespace engine {

// A reply in flight. Emits finished() once, on the UI thread, then deletes itself
// later; hold it in a QPointer if you keep it.
class ENGINE_EXPORT PendingReply : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void finished(const engine::MethodReply& reply);
};

// Named, asynchronous message channels between the host's native services and
// the application library. Everything is delivered on the thread the messenger
// lives on (the UI thread).
class ENGINE_EXPORT Messenger : public QObject {
    Q_OBJECT
public:
    explicit Messenger(QObject* parent = nullptr);
    ~Messenger() override;

    // --- host side ---
    void setMethodHandler(const QString& channel, MethodHandler handler);
    void setEventStreamHandler(const QString& channel, EventStreamHandler handler);
    // Delivers an event to every current listener of the channel. Thread-safe.
    void sendEvent(const QString& channel, const QVariant& event);
    void sendEventError(const QString& channel, const QString& code, const QString& message);

    // --- application side ---
    // Calls a method; the answer always arrives asynchronously, even from a
    // handler that replies at once. Unknown channels answer notImplemented.
    PendingReply* invokeMethod(const QString& channel, const QString& method, const QVariant& arguments = {});

    // Listens to an event channel until `context` is destroyed or the returned
    // id is passed to cancelListening().
    using EventFn = std::function<void(const QVariant& event)>;
    using EventErrorFn = std::function<void(const ChannelError& error)>;
    int listen(const QString& channel, QObject* context, EventFn onEvent, EventErrorFn onError = {},
               const QVariant& arguments = {});
    void cancelListening(int listenerId);
    int listenerCount(const QString& channel) const;

    // Calls whose answer has not been delivered yet.
    int pendingReplyCount() const { return m_pendingReplies; }

private:
    struct Listener {
        QString channel;
        QPointer<QObject> context;
        EventFn onEvent;
        EventErrorFn onError;
        QMetaObject::Connection destroyedConnection;
    };
    void deliver(const QString& channel, const QVariant& event, const ChannelError* error);
    void removeListener(int listenerId);

    QHash<QString, MethodHandler> m_methodHandlers;
    QHash<QString, EventStreamHandler> m_streamHandlers;
    std::map<int, Listener> m_listeners;
    int m_nextListenerId = 1;
    int m_pendingReplies = 0;
};

} // namespace engine

#pragma once

// Calls and events of one native service, as its tests make and watch them.

#include <engine/messenger.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace testsupport {

// A call in flight; its answer is caught as soon as the messenger delivers it.
class ChannelCall {
public:
    ChannelCall(engine::Messenger& messenger, const QString& channel, const QString& method,
                const QVariant& arguments)
        : m_reply(std::make_shared<std::optional<engine::MethodReply>>()) {
        engine::PendingReply* pending = messenger.invokeMethod(channel, method, arguments);
        QObject::connect(pending, &engine::PendingReply::finished, pending,
                         [reply = m_reply](const engine::MethodReply& answer) { *reply = answer; });
    }

    bool answered() const { return m_reply->has_value(); }

    // Runs the event loop until the answer is in. Every call of a service
    // must end: one not answered within `boundMs` comes back as the error
    // "noAnswer", a failure of the service, not of a slow machine.
    engine::MethodReply wait(int boundMs = 20000) {
        QElapsedTimer clock;
        clock.start();
        while (!answered() && clock.elapsed() < boundMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!answered())
            return engine::MethodReply::failure(QStringLiteral("noAnswer"), QStringLiteral("no answer"));
        return **m_reply;
    }

private:
    std::shared_ptr<std::optional<engine::MethodReply>> m_reply;
};

// Every event of a service, in order, while the log lives.
class ChannelEventLog {
public:
    ChannelEventLog(engine::Messenger& messenger, const QString& eventChannel) {
        messenger.listen(eventChannel, &m_context,
                         [this](const QVariant& event) { events.append(event.toMap()); });
    }
    QList<QVariantMap> events;

    QList<QVariantMap> of(const QString& kind) const {
        QList<QVariantMap> matching;
        for (const QVariantMap& event : events)
            if (event.value(QStringLiteral("event")).toString() == kind)
                matching.append(event);
        return matching;
    }

private:
    QObject m_context;
};

inline QString describeReply(const engine::MethodReply& reply) {
    return reply.isError() ? reply.error().code + QStringLiteral(": ") + reply.error().message
                           : QStringLiteral("ok");
}

} // namespace testsupport

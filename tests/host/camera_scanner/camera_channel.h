#pragma once

// Calls and events of the camera scanner's channels, for its tests.

#include <engine/messenger.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace camerachannel {

inline const QString kChannel = QStringLiteral("tallyport/camera_scanner");
inline const QString kEvents = QStringLiteral("tallyport/camera_scanner/events");

// A call in flight; its answer is caught as soon as the messenger delivers it.
class Call {
public:
    Call(engine::Messenger& messenger, const QString& method, const QVariant& arguments = {})
        : m_reply(std::make_shared<std::optional<engine::MethodReply>>()) {
        engine::PendingReply* pending = messenger.invokeMethod(kChannel, method, arguments);
        QObject::connect(pending, &engine::PendingReply::finished, pending,
                         [reply = m_reply](const engine::MethodReply& answer) { *reply = answer; });
    }

    bool answered() const { return m_reply->has_value(); }

    // Runs the event loop until the answer is in. Every call of the service
    // must end: one not answered within `boundMs` comes back as "noAnswer",
    // a failure of the service, not of a slow machine.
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

inline engine::MethodReply call(engine::Messenger& messenger, const QString& method,
                                const QVariant& arguments = {}) {
    return Call(messenger, method, arguments).wait();
}

inline QString describe(const engine::MethodReply& reply) {
    return reply.isError() ? reply.error().code + QStringLiteral(": ") + reply.error().message
                           : QStringLiteral("ok");
}

// Every event of the service, in order, while the log lives.
class EventLog {
public:
    explicit EventLog(engine::Messenger& messenger) {
        messenger.listen(kEvents, &m_context,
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

    // The raw values of each detection event, in order.
    QList<QStringList> detections() const {
        QList<QStringList> all;
        for (const QVariantMap& event : of(QStringLiteral("detection"))) {
            QStringList values;
            for (const QVariant& barcode : event.value(QStringLiteral("barcodes")).toList())
                values.append(barcode.toMap().value(QStringLiteral("rawValue")).toString());
            all.append(values);
        }
        return all;
    }

private:
    QObject m_context;
};

} // namespace camerachannel

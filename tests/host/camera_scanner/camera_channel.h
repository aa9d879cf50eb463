#pragma once

// Calls and events of the camera scanner's channels, for its tests.

#include "channel_probe.h"

#include <QStringList>

namespace camerachannel {

inline const QString kChannel = QStringLiteral("tallyport/camera_scanner");
inline const QString kEvents = QStringLiteral("tallyport/camera_scanner/events");

class Call : public testsupport::ChannelCall {
public:
    Call(engine::Messenger& messenger, const QString& method, const QVariant& arguments = {})
        : ChannelCall(messenger, kChannel, method, arguments) {}
};

inline engine::MethodReply call(engine::Messenger& messenger, const QString& method,
                                const QVariant& arguments = {}) {
    return Call(messenger, method, arguments).wait();
}

inline QString describe(const engine::MethodReply& reply) {
    return testsupport::describeReply(reply);
}

// Every event of the service, in order, while the log lives.
class EventLog : public testsupport::ChannelEventLog {
public:
    explicit EventLog(engine::Messenger& messenger)
        : ChannelEventLog(messenger, kEvents) {}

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
};

} // namespace camerachannel

/*
 * These wrappers fix the Bluetooth LE channel names for the generic probe types, so a test names
 * just a method and its arguments. call() waits for one reply, Call keeps a request open while the
 * test goes on, and EventLog gathers what the service sends on the event channel.
 */
#pragma once

// Calls and events of the Bluetooth LE central's channels, for its tests.

#include "channel_probe.h"

namespace blechannel {

inline const QString kChannel = QStringLiteral("tallyport/ble_central");
inline const QString kEvents = QStringLiteral("tallyport/ble_central/events");

class Call : public testsupport::ChannelCall {
public:
    // The channel can be replaced, as when a test sets a preference.
    Call(engine::Messenger& messenger, const QString& method, const QVariantMap& arguments,
         const QString& channel = kChannel)
        : ChannelCall(messenger, channel, method, arguments) {}
};

inline engine::MethodReply call(engine::Messenger& messenger, const QString& method,
                                const QVariantMap& arguments = {}, int boundMs = 20000) {
    return Call(messenger, method, arguments).wait(boundMs);
}

class EventLog : public testsupport::ChannelEventLog {
public:
    explicit EventLog(engine::Messenger& messenger)
        : ChannelEventLog(messenger, kEvents) {}
};

inline QString describe(const engine::MethodReply& reply) {
    return testsupport::describeReply(reply);
}

} // namespace blechannel

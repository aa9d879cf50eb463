/*
 * Asks the host which kinds of connection exist, once through check or continuously through
 * subscribe, and passes them on as lists of names. isReachable reduces such a list to yes or no.
 */
#include "platform/reachability_client.h"

#include "platform/channel_call.h"

#include <engine/messenger.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
const QString kChannel = u"tallyport/reachability"_s;
const QString kEventChannel = u"tallyport/reachability/changes"_s;
} // namespace

ReachabilityClient::ReachabilityClient(engine::Messenger& messenger)
    : m_messenger(messenger) {}

// A failed call reads as "none", so the caller sees no connection rather than an error. No time
// limit is set here: the wait lasts until the service answers or the reply is destroyed.
QCoro::Task<QStringList> ReachabilityClient::check() {
    const engine::MethodReply reply = co_await callChannel(m_messenger, kChannel, u"check"_s);
    if (reply.isError())
        co_return QStringList{u"none"_s};
    co_return reply.value().toStringList();
}

int ReachabilityClient::subscribe(QObject* context, std::function<void(const QStringList&)> onChange,
                                  std::function<void(const engine::ChannelError&)> onError) {
    return m_messenger.listen(
        kEventChannel, context,
        [onChange = std::move(onChange)](const QVariant& event) { onChange(event.toStringList()); },
        std::move(onError));
}

void ReachabilityClient::cancel(int subscriptionId) {
    m_messenger.cancelListening(subscriptionId);
}

// An empty list gives false, like one that holds only "none".
bool ReachabilityClient::isReachable(const QStringList& kinds) {
    // "none" beside another kind still means a connection is there.
    for (const QString& kind : kinds)
        if (kind != u"none"_s)
            return true;
    return false;
}

} // namespace platform

#pragma once

#include <engine/channel_types.h>

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>

namespace engine {
class Messenger;
}

namespace platform {

// The network reachability monitor: the kinds of connection now available
// ("wifi", "ethernet", "mobile", "other", or just "none").
class ReachabilityClient {
public:
    explicit ReachabilityClient(engine::Messenger& messenger);

    QCoro::Task<QStringList> check();

    // Calls back on every change until `context` is destroyed or the returned
    // id is cancelled. Errors on the stream go to `onError`.
    int subscribe(QObject* context, std::function<void(const QStringList&)> onChange,
                  std::function<void(const engine::ChannelError&)> onError = {});
    void cancel(int subscriptionId);

    static bool isReachable(const QStringList& kinds);

private:
    engine::Messenger& m_messenger;
};

} // namespace platform

#include "platform/channel_call.h"

#include <engine/messenger.h>

#include <QCoroSignal>

namespace platform {

QCoro::Task<engine::MethodReply> callChannel(engine::Messenger& messenger, QString channel, QString method,
                                             QVariant arguments) {
    // The pending reply belongs to the messenger, which outlives every caller.
    engine::PendingReply* pending = messenger.invokeMethod(channel, method, arguments);
    co_return co_await qCoro(pending, &engine::PendingReply::finished);
}

} // namespace platform

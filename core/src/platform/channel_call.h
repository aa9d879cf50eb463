#pragma once

#include <engine/channel_types.h>

#include <QCoroTask>

namespace engine {
class Messenger;
}

namespace platform {

// Calls a method of a native service and waits for its answer.
QCoro::Task<engine::MethodReply> callChannel(engine::Messenger& messenger, QString channel, QString method,
                                             QVariant arguments = {});

} // namespace platform

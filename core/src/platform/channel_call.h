#pragma once

#include <engine/channel_types.h>

#include <QCoroTask>

#include <chrono>

namespace engine {
class Messenger;
}

namespace platform {

// Calls a method of a native service and waits for its answer.
QCoro::Task<engine::MethodReply> callChannel(engine::Messenger& messenger, QString channel, QString method,
                                             QVariant arguments = {});

// callChannel for services that bound their own waits: `limit` only catches
// a service that never answers, which gives the error "timeout".
QCoro::Task<engine::MethodReply> callChannelWithin(engine::Messenger& messenger, QString channel,
                                                   QString method, QVariant arguments,
                                                   std::chrono::milliseconds limit);

} // namespace platform

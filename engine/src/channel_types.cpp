/*
 * Builds both outcomes of a call: a success keeps its error empty, a failure keeps its value
 * invalid.
 */
#include "engine/channel_types.h"

namespace engine {

MethodReply MethodReply::success(QVariant value) {
    MethodReply reply;
    reply.m_value = std::move(value);
    return reply;
}

MethodReply MethodReply::failure(QString code, QString message) {
    MethodReply reply;
    reply.m_isError = true;
    reply.m_error = {std::move(code), std::move(message)};
    return reply;
}

} // namespace engine

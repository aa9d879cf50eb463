#pragma once

#include "engine/engine_export.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace engine {

// Error codes the engine itself produces; services add their own.
inline constexpr auto kNotImplemented = "notImplemented";

struct ChannelError {
    QString code;
    QString message;
};

// The outcome of one method call: a value, or an error {code, message}.
class ENGINE_EXPORT MethodReply {
public:
    MethodReply() = default;
    static MethodReply success(QVariant value = {});
    static MethodReply failure(QString code, QString message);

    bool isError() const { return m_isError; }
    const QVariant& value() const { return m_value; }
    const ChannelError& error() const { return m_error; }

private:
    bool m_isError = false;
    QVariant m_value;
    ChannelError m_error;
};

// Handed to a method handler; may be called once, later and from any thread.
// The reply reaches the caller on the UI thread.
using ReplyFn = std::function<void(MethodReply)>;
using MethodHandler = std::function<void(const QString& method, const QVariant& arguments, ReplyFn reply)>;

// The host's side of an event channel.
struct EventStreamHandler {
    // First listener arrived; the handler may start producing events.
    std::function<void(const QVariant& arguments)> onListen;
    // Last listener left.
    std::function<void()> onCancel;
};

} // namespace engine

Q_DECLARE_METATYPE(engine::MethodReply)

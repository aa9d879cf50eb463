#pragma once

#include <engine/channel_types.h>

#include <QList>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace engine {
class Messenger;
}

namespace testsupport {

// A recorded call to a fake service.
struct RecordedCall {
    QString method;
    QVariant arguments;
};

// A hardware service the tests script: each call is recorded and answered by
// `answer` (default: success with no value); events are pushed by the test.
class ScriptedService {
public:
    ScriptedService(engine::Messenger& messenger, QString channel, QString eventChannel);

    std::function<engine::MethodReply(const QString& method, const QVariant& arguments)> answer;
    QList<RecordedCall> calls;

    void sendEvent(const QVariant& event);
    void sendError(const QString& code, const QString& message);
    int listenerCount() const;

private:
    engine::Messenger& m_messenger;
    QString m_eventChannel;
};

// The network monitor: `check` answers `kinds`; setKinds() reports a change.
class FakeReachability : public ScriptedService {
public:
    explicit FakeReachability(engine::Messenger& messenger);
    QStringList kinds{QStringLiteral("wifi")};
    void setKinds(const QStringList& newKinds);
};

} // namespace testsupport

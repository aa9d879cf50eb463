/*
 * Plays native services on an engine messenger. A method call is recorded first and then answered
 * by the test's function, while events go from the test to the listeners of the event channel. The
 * reachability fake builds on this by installing its own answer function.
 */
#include "fake_services.h"

#include <engine/messenger.h>

using namespace Qt::StringLiterals;

namespace testsupport {

ScriptedService::ScriptedService(engine::Messenger& messenger, QString channel, QString eventChannel)
    : m_messenger(messenger)
    , m_eventChannel(std::move(eventChannel)) {
    m_messenger.setMethodHandler(
        channel, [this](const QString& method, const QVariant& arguments, const engine::ReplyFn& reply) {
            calls.append({method, arguments});
            // Looked up on each call, so a test can set or replace the function after
            // construction.
            reply(answer ? answer(method, arguments) : engine::MethodReply::success());
        });
    m_messenger.setEventStreamHandler(m_eventChannel, {});
}

void ScriptedService::sendEvent(const QVariant& event) {
    m_messenger.sendEvent(m_eventChannel, event);
}

void ScriptedService::sendError(const QString& code, const QString& message) {
    m_messenger.sendEventError(m_eventChannel, code, message);
}

int ScriptedService::listenerCount() const {
    return m_messenger.listenerCount(m_eventChannel);
}

FakeReachability::FakeReachability(engine::Messenger& messenger)
    : ScriptedService(messenger, u"tallyport/reachability"_s, u"tallyport/reachability/changes"_s) {
    answer = [this](const QString& method, const QVariant&) {
        if (method == u"check"_s)
            return engine::MethodReply::success(kinds);
        return engine::MethodReply::failure(u"notImplemented"_s, method);
    };
}

void FakeReachability::setKinds(const QStringList& newKinds) {
    // Stored before the event goes out, so a listener that reacts with a check call gets the new
    // list.
    kinds = newKinds;
    sendEvent(newKinds);
}

} // namespace testsupport

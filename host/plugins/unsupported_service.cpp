/*
 * Puts two handlers in place of a service: one refuses each method call at once, the other is an
 * empty event handler.
 */
#include "unsupported_service.h"

#include <engine/messenger.h>
#include <engine/plugin_registry.h>

using namespace Qt::StringLiterals;

void registerUnsupportedService(engine::PluginRegistrar* registrar, const QString& channel,
                                const QString& eventChannel, const QString& what) {
    // `what` is captured by value, because the handler outlives the reference passed in.
    registrar->messenger().setMethodHandler(channel, [what](const QString& method, const QVariant&,
                                                            const engine::ReplyFn& reply) {
        reply(engine::MethodReply::failure(u"unsupported"_s,
                                           u"%1 is not available on this system (%2)"_s.arg(what, method)));
    });
    registrar->messenger().setEventStreamHandler(eventChannel, {});
}

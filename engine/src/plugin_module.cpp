#include "engine/plugin_module.h"

#include "engine/messenger.h"
#include "engine/plugin_registry.h"

#include <QDir>
#include <QLibrary>
#include <QLoggingCategory>
#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

namespace engine {
namespace {

Q_LOGGING_CATEGORY(lcPluginModule, "tallyport.engine")

struct ModuleLoader {
    PluginRegistrar* registrar = nullptr;
    QLibrary library;
    bool tried = false;
    QString failure;

    // True once the module registered its handlers; never unloaded, as its
    // objects live as long as the engine.
    bool load() {
        // One attempt only: a failed load is not retried, and an empty failure text means success.
        if (tried)
            return failure.isEmpty();
        tried = true;
        if (!library.load()) {
            failure = library.errorString();
        } else if (const auto entry =
                       reinterpret_cast<PluginModuleEntryFn>(library.resolve(kPluginModuleEntrySymbol))) {
            entry(registrar);
        } else {
            failure = library.errorString();
        }
        if (!failure.isEmpty())
            qCWarning(lcPluginModule) << "service module" << library.fileName() << "did not load:" << failure;
        return failure.isEmpty();
    }
};

} // namespace

void registerPluginModule(PluginRegistrar* registrar, const QString& directory, const QString& name,
                          const QStringList& methodChannels) {
    // Kept alive by the handlers that capture it. QLibrary's destructor does not unload, so the
    // module's code stays when the last of them is replaced.
    auto loader = std::make_shared<ModuleLoader>();
    loader->registrar = registrar;
    loader->library.setFileName(QDir(directory).filePath(name));
    Messenger& messenger = registrar->messenger();
    QPointer<Messenger> guard(&messenger);
    for (const QString& channel : methodChannels) {
        messenger.setMethodHandler(
            channel,
            [loader, guard, channel](const QString& method, const QVariant& arguments, ReplyFn reply) {
                // Loading replaces this very handler, so it happens after the call
                // returns; calls made before then queue behind it in order.
                QMetaObject::invokeMethod(
                    guard.data(),
                    [loader, guard, channel, method, arguments, reply = std::move(reply)] {
                        if (!guard)
                            return;
                        if (!loader->load()) {
                            reply(MethodReply::failure(u"unavailable"_s, loader->failure));
                            return;
                        }
                        // Looks the channel up again and so finds the module's handler; the module
                        // has to replace the handler on every channel in methodChannels. Until the
                        // answer is back, pendingReplyCount() counts the call twice, once for the
                        // caller and once for this forward.
                        PendingReply* forwarded = guard->invokeMethod(channel, method, arguments);
                        QObject::connect(forwarded, &PendingReply::finished, forwarded,
                                         [reply](const MethodReply& answer) { reply(answer); });
                    },
                    Qt::QueuedConnection);
            });
    }
}

} // namespace engine

// Registers the program's native services with modules from the folder given
// as the argument, calls each service that lives in a module once, and prints
// one line per call: "<channel> ok" or "<channel> <error code>". Runs in a
// process of its own because the test programs link those services in.
#include "generated_plugin_registrant.h"

#include <engine/messenger.h>
#include <engine/plugin_registry.h>

#include <QApplication>

#include <cstdio>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

class ProbeRegistry : public engine::PluginRegistry {
public:
    engine::PluginRegistrar* registrarForPlugin(const QString& pluginName) override {
        auto& registrar = m_registrars[pluginName];
        if (!registrar)
            registrar = std::make_unique<engine::BasicPluginRegistrar>(pluginName, m_messenger, &m_owner);
        return registrar.get();
    }
    engine::Messenger& messenger() { return m_messenger; }

private:
    engine::Messenger m_messenger;
    QObject m_owner;
    std::map<QString, std::unique_ptr<engine::BasicPluginRegistrar>> m_registrars;
};

struct Call {
    QString channel;
    QString method;
    QVariant arguments;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2)
        return 2;
    ProbeRegistry registry;
    RegisterGeneratedPlugins(&registry, QString::fromLocal8Bit(argv[1]));
    // Calls that touch no hardware and that only the service itself answers
    // ("probe" is no Bluetooth address; there is no sound of that name).
    const QList<Call> calls{
        {u"tallyport/camera_scanner"_s, u"stop"_s, {}},
        {u"tallyport/ble_central"_s, u"disconnect"_s, QVariantMap{{u"remoteId"_s, u"probe"_s}}},
        {u"tallyport/scan_sound"_s, u"play"_s, u"no such sound"_s}};
    int outstanding = int(calls.size());
    for (const Call& call : calls) {
        auto* reply = registry.messenger().invokeMethod(call.channel, call.method, call.arguments);
        QObject::connect(reply, &engine::PendingReply::finished, &application,
                         [channel = call.channel, &outstanding](const engine::MethodReply& answer) {
                             const QString outcome = answer.isError() ? answer.error().code : u"ok"_s;
                             std::printf("%s %s\n", qPrintable(channel), qPrintable(outcome));
                             if (--outstanding == 0)
                                 QCoreApplication::quit();
                         });
    }
    return QApplication::exec();
}

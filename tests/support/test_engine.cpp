/*
 * Builds a plugin engine for tests inside a home folder of its own and takes it down again in a
 * fixed order. The constructor redirects the paths first, then creates the messenger, the fakes
 * and the real services. The destructor drains outstanding calls, then deletes the services, while
 * the messenger lives on until m_owner goes.
 */
#include "test_engine.h"

#include "plugins/preferences/preferences_plugin.h"
#include "plugins/sqlite/sqlite_plugin.h"

#include <engine/messenger.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace testsupport {

void useTestHome(const QString& dir) {
    qputenv("HOME", QFile::encodeName(dir));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    // No test may reach the developer's own keyring: with no session bus the
    // secure store takes its file fallback, as on a terminal without a keyring.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tallyport-test-bus");
    // The paths in test mode still hang off HOME, and the application data path also contains the
    // organization and application names, so all of these are set before a service asks for a
    // folder.
    QStandardPaths::setTestModeEnabled(true);
    if (QCoreApplication::organizationName().isEmpty())
        QCoreApplication::setOrganizationName(u"Tallyport"_s);
    if (QCoreApplication::applicationName().isEmpty() ||
        QCoreApplication::applicationName() != u"Tallyport"_s)
        QCoreApplication::setApplicationName(u"Tallyport"_s);
}

TestEngine::TestEngine(const QString& homeDir) {
    // Without a given home the engine owns a temporary folder that is deleted with it; a given one
    // is left in place for a later engine.
    if (homeDir.isEmpty()) {
        m_ownHome = std::make_unique<QTemporaryDir>();
        m_home = m_ownHome->path();
    } else {
        m_home = homeDir;
    }
    useTestHome(m_home);
    m_messenger = new engine::Messenger(&m_owner);
    m_reachability = std::make_unique<FakeReachability>(*m_messenger);
    m_bleCentral = std::make_unique<ScriptedService>(*m_messenger, u"tallyport/ble_central"_s,
                                                     u"tallyport/ble_central/events"_s);
    m_cameraScanner = std::make_unique<ScriptedService>(*m_messenger, u"tallyport/camera_scanner"_s,
                                                        u"tallyport/camera_scanner/events"_s);
    PreferencesPlugin::registerWith(registrarForPlugin(u"PreferencesPlugin"_s));
    SqlitePlugin::registerWith(registrarForPlugin(u"SqlitePlugin"_s));
}

void drainChannels(engine::Messenger& messenger, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // One answer often sets off the next call, so wait for a quiet stretch
    // rather than the first moment nothing is outstanding.
    int quietRounds = 0;
    while (quietRounds < 3 && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A single outstanding call puts the count back to zero, so three rounds in a row must end
        // without one.
        quietRounds = messenger.pendingReplyCount() > 0 ? 0 : quietRounds + 1;
    }
    if (messenger.pendingReplyCount() > 0)
        qWarning("drainChannels: %d calls still unanswered after %d ms", messenger.pendingReplyCount(),
                 timeoutMs);
    QCoreApplication::processEvents();
}

TestEngine::~TestEngine() {
    drainChannels(*m_messenger);
    // Services (children of m_owner) go before the fakes their handlers reach.
    const auto children = m_owner.children();
    // Walks a copy of the child list, because each delete removes the child from m_owner's own
    // list.
    for (QObject* child : children)
        if (child != m_messenger)
            delete child;
}

engine::PluginRegistrar* TestEngine::registrarForPlugin(const QString& pluginName) {
    // The map creates an empty slot for a new name, so asking twice for one plugin gives the same
    // registrar.
    auto& registrar = m_registrars[pluginName];
    if (!registrar)
        registrar = std::make_unique<engine::BasicPluginRegistrar>(pluginName, *m_messenger, &m_owner);
    return registrar.get();
}

QString TestEngine::appDataDir() const {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString TestEngine::settingsFile() const {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(u"Tallyport/Tallyport.conf"_s);
}

} // namespace testsupport

#pragma once

#include "fake_services.h"

#include <engine/plugin_registry.h>

#include <QObject>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace engine {
class Messenger;
}

namespace testsupport {

// The engine as the application sees it, for tests: the real sqlite and
// preferences services on a private home folder, and scriptable fakes of the
// hardware services (reachability, Bluetooth LE, camera).
//
// Pass the home of an earlier engine to see what it stored.
class TestEngine : public engine::PluginRegistry {
public:
    explicit TestEngine(const QString& homeDir = {});
    ~TestEngine() override;

    engine::Messenger& messenger() { return *m_messenger; }
    engine::PluginRegistrar* registrarForPlugin(const QString& pluginName) override;

    QString homeDir() const { return m_home; }
    // Where the services put databases and the fallback secret file.
    QString appDataDir() const;
    QString settingsFile() const;

    FakeReachability& reachability() { return *m_reachability; }
    ScriptedService& bleCentral() { return *m_bleCentral; }
    ScriptedService& cameraScanner() { return *m_cameraScanner; }

private:
    std::unique_ptr<QTemporaryDir> m_ownHome;
    QString m_home;
    QObject m_owner;
    engine::Messenger* m_messenger;
    std::map<QString, std::unique_ptr<engine::BasicPluginRegistrar>> m_registrars;
    std::unique_ptr<FakeReachability> m_reachability;
    std::unique_ptr<ScriptedService> m_bleCentral;
    std::unique_ptr<ScriptedService> m_cameraScanner;
};

// Runs the event loop until every channel call made so far has been answered
// (and whatever those answers set off has settled), so a test can tear its
// objects down without leaving coroutines waiting on a vanished engine.
void drainChannels(engine::Messenger& messenger, int timeoutMs = 5000);

// Points HOME at `dir` and switches QStandardPaths to test mode, so nothing a
// test writes lands in the real user's folders.
void useTestHome(const QString& dir);

} // namespace testsupport

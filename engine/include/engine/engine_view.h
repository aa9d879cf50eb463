#pragma once

#include "engine/app_context.h"
#include "engine/plugin_registry.h"

#include <QLibrary>
#include <QWidget>

#include <map>
#include <memory>

namespace engine {

class Messenger;

struct EngineSettings {
    // Directory holding libApp.so; empty means next to the program.
    QString libraryDirectory;
};

// The root view of the engine: owns the messenger and the plug-in registry,
// loads the application library and, once the event loop runs (so services
// registered right after construction are in place), calls its entry.
class ENGINE_EXPORT EngineView : public QWidget, public PluginRegistry, private AppContext {
    Q_OBJECT
public:
    explicit EngineView(EngineSettings settings = {}, QWidget* parent = nullptr);
    ~EngineView() override;

    Messenger& messenger() override;
    PluginRegistrar* registrarForPlugin(const QString& pluginName) override;

    bool isStarted() const { return m_started; }

Q_SIGNALS:
    void started();
    void startFailed(const QString& reason);
    void titleChanged(const QString& title);

private:
    void start();
    QWidget* rootView() override { return this; }
    void setTitle(const QString& title) override;

    EngineSettings m_settings;
    Messenger* m_messenger;
    QLibrary m_library;
    std::map<QString, std::unique_ptr<BasicPluginRegistrar>> m_registrars;
    bool m_started = false;
};

} // namespace engine

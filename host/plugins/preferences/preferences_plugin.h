#pragma once

namespace engine {
class PluginRegistrar;
}

// Key-value preferences (QSettings) and the secure store for secrets, on
// `tallyport/preferences`. See docs/channels.md.
class PreferencesPlugin {
public:
    static void registerWith(engine::PluginRegistrar* registrar);
};

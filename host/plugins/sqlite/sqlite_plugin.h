#pragma once

namespace engine {
class PluginRegistrar;
}

// SQLite databases in the app-data folder, each on its own worker thread, on
// `tallyport/sqlite`. See docs/channels.md.
class SqlitePlugin {
public:
    static void registerWith(engine::PluginRegistrar* registrar);
};

#include "sqlite_plugin.h"

// Being written; registers nothing yet.
void SqlitePlugin::registerWith(engine::PluginRegistrar*) {}

#include "preferences_plugin.h"

// Being written; registers nothing yet.
void PreferencesPlugin::registerWith(engine::PluginRegistrar*) {}

#include "generated_plugin_registrant.h"

#include "plugins/ble_central/ble_central_plugin.h"
#include "plugins/camera_scanner/camera_scanner_plugin.h"
#include "plugins/preferences/preferences_plugin.h"
#include "plugins/reachability/reachability_plugin.h"
#include "plugins/sqlite/sqlite_plugin.h"

#include <engine/plugin_registry.h>

using namespace Qt::StringLiterals;

void RegisterGeneratedPlugins(engine::PluginRegistry* registry) {
    ReachabilityPlugin::registerWith(registry->registrarForPlugin(u"ReachabilityPlugin"_s));
    BleCentralPlugin::registerWith(registry->registrarForPlugin(u"BleCentralPlugin"_s));
    CameraScannerPlugin::registerWith(registry->registrarForPlugin(u"CameraScannerPlugin"_s));
    PreferencesPlugin::registerWith(registry->registrarForPlugin(u"PreferencesPlugin"_s));
    SqlitePlugin::registerWith(registry->registrarForPlugin(u"SqlitePlugin"_s));
}

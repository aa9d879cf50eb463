#include "generated_plugin_registrant.h"

#include "plugins/preferences/preferences_plugin.h"
#include "plugins/reachability/reachability_plugin.h"
#include "plugins/sqlite/sqlite_plugin.h"

#include <engine/plugin_module.h>
#include <engine/plugin_registry.h>

using namespace Qt::StringLiterals;

void RegisterGeneratedPlugins(engine::PluginRegistry* registry, const QString& moduleDirectory) {
    ReachabilityPlugin::registerWith(registry->registrarForPlugin(u"ReachabilityPlugin"_s));
    // The camera (codecs, sound server, decoder), the radio and the scan
    // sounds are not needed to sign in: their libraries load with their first call.
    engine::registerPluginModule(registry->registrarForPlugin(u"BleCentralPlugin"_s), moduleDirectory,
                                 u"tallyport_ble_central"_s, {u"tallyport/ble_central"_s});
    engine::registerPluginModule(registry->registrarForPlugin(u"CameraScannerPlugin"_s), moduleDirectory,
                                 u"tallyport_camera_scanner"_s, {u"tallyport/camera_scanner"_s});
    engine::registerPluginModule(registry->registrarForPlugin(u"ScanSoundPlugin"_s), moduleDirectory,
                                 u"tallyport_scan_sound"_s, {u"tallyport/scan_sound"_s});
    PreferencesPlugin::registerWith(registry->registrarForPlugin(u"PreferencesPlugin"_s));
    SqlitePlugin::registerWith(registry->registrarForPlugin(u"SqlitePlugin"_s));
}

// libtallyport_scan_sound.so: the service loaded on its first call (engine/plugin_module.h).
#include "plugins/scan_sound/scan_sound_plugin.h"

#include <engine/plugin_module.h>

#include <type_traits>

extern "C" __attribute__((visibility("default"))) void
tallyport_plugin_entry(engine::PluginRegistrar* registrar) {
    ScanSoundPlugin::registerWith(registrar);
}

static_assert(std::is_same_v<decltype(&tallyport_plugin_entry), engine::PluginModuleEntryFn>);

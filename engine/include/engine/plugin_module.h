#pragma once

#include "engine/engine_export.h"

#include <QString>
#include <QStringList>

namespace engine {

class PluginRegistrar;

// A native service built as a module of its own, so what it links (camera,
// codecs, radio) is not loaded with the program. The module exports this entry,
// which registers the service as a linked one would.
using PluginModuleEntryFn = void (*)(PluginRegistrar* registrar);
inline constexpr auto kPluginModuleEntrySymbol = "tallyport_plugin_entry";

// Stands in for such a service on its method channels: the first call loads
// the module from `directory` (`name` as QLibrary takes it, "tallyport_camera_scanner"
// for libtallyport_camera_scanner.so), lets it register its own handlers and
// hands it the call. Event channels need no stand-in: their listeners stay
// registered and hear the service once it runs. A module that does not load
// answers every call with the error "unavailable" and the loader's reason.
ENGINE_EXPORT void registerPluginModule(PluginRegistrar* registrar, const QString& directory,
                                        const QString& name, const QStringList& methodChannels);

} // namespace engine

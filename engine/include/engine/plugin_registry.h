#pragma once

#include "engine/engine_export.h"

#include <QObject>
#include <QString>

namespace engine {

class Messenger;

// What one native service gets from the registry: the messenger to register
// its channels on, and an owner for its objects.
class ENGINE_EXPORT PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;
    virtual Messenger& messenger() = 0;
    // Objects parented here live as long as the engine.
    virtual QObject* owner() = 0;
    virtual QString pluginName() const = 0;
};

class ENGINE_EXPORT PluginRegistry {
public:
    virtual ~PluginRegistry() = default;
    // One registrar per plug-in name; asking twice for a name gives the same one.
    virtual PluginRegistrar* registrarForPlugin(const QString& pluginName) = 0;
};

} // namespace engine

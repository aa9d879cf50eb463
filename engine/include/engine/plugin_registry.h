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

// A registrar that hands out what it was given.
class BasicPluginRegistrar : public PluginRegistrar {
public:
    BasicPluginRegistrar(QString name, Messenger& messenger, QObject* owner)
        : m_name(std::move(name))
        , m_messenger(messenger)
        , m_owner(owner) {}
    Messenger& messenger() override { return m_messenger; }
    QObject* owner() override { return m_owner; }
    QString pluginName() const override { return m_name; }

private:
    QString m_name;
    Messenger& m_messenger;
    QObject* m_owner;
};

class ENGINE_EXPORT PluginRegistry {
public:
    virtual ~PluginRegistry() = default;
    // One registrar per plug-in name; asking twice for a name gives the same one.
    virtual PluginRegistrar* registrarForPlugin(const QString& pluginName) = 0;
};

} // namespace engine

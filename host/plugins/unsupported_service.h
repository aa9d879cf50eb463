#pragma once

#include <QString>

namespace engine {
class PluginRegistrar;
}

// Registers a service whose methods all answer `unsupported` and whose event
// channel accepts listeners without sending anything: the contract is in place
// for the application while the platform side is not built.
void registerUnsupportedService(engine::PluginRegistrar* registrar, const QString& channel,
                                const QString& eventChannel, const QString& what);

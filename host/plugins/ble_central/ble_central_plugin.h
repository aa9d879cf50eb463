#pragma once

namespace engine {
class PluginRegistrar;
}

// Bluetooth LE central: adapter state, scanning, connecting, service discovery
// and writes, on `tallyport/ble_central`.
class BleCentralPlugin {
public:
    static void registerWith(engine::PluginRegistrar* registrar);
};

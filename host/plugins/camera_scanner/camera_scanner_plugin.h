#pragma once

namespace engine {
class PluginRegistrar;
}

// Camera barcode scanner: preview frames and detections, on `tallyport/camera_scanner`.
class CameraScannerPlugin {
public:
    static void registerWith(engine::PluginRegistrar* registrar);
};

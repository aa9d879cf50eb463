#pragma once

namespace engine {
class PluginRegistry;
}

// Registers the native services the application reaches over channels.
void RegisterGeneratedPlugins(engine::PluginRegistry* registry);

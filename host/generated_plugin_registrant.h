#pragma once

class QString;

namespace engine {
class PluginRegistry;
}

// Registers the native services the application reaches over channels. Those
// built as modules are loaded from `moduleDirectory` on their first call.
void RegisterGeneratedPlugins(engine::PluginRegistry* registry, const QString& moduleDirectory);

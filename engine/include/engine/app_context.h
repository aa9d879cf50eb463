#pragma once

#include "engine/engine_export.h"

#include <QString>

class QWidget;

namespace engine {

class Messenger;

// What the engine hands to the application library's entry.
class ENGINE_EXPORT AppContext {
public:
    virtual ~AppContext() = default;
    virtual Messenger& messenger() = 0;
    // The widget the application fills with its content; owned by the engine.
    virtual QWidget* rootView() = 0;
    virtual void setTitle(const QString& title) = 0;
};

// The single symbol the application library exports. Returns 0 when the
// application started; anything else makes the engine report a start failure.
using AppEntryFn = int (*)(AppContext* context);
inline constexpr auto kAppEntrySymbol = "tallyport_app_entry";
inline constexpr auto kAppLibraryName = "App";

} // namespace engine

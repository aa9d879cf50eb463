#pragma once

namespace engine {
class Messenger;
}

namespace platform {

enum class ScanSound { click, alert };

// Plays one of the scan sounds through the host's sound service. Nothing
// waits for it: a scan is never held up by the sound output, and a terminal
// without one stays silent.
void playScanSound(engine::Messenger& messenger, ScanSound sound);

} // namespace platform

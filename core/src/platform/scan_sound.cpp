#include "platform/scan_sound.h"

#include <engine/messenger.h>

using namespace Qt::StringLiterals;

namespace platform {

void playScanSound(engine::Messenger& messenger, ScanSound sound) {
    // The reply deletes itself once delivered; there is nothing to do with it.
    messenger.invokeMethod(u"tallyport/scan_sound"_s, u"play"_s,
                           sound == ScanSound::click ? u"click"_s : u"alert"_s);
}

} // namespace platform

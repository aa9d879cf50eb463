/*
 * Turns each outcome of a scan into one platform sound, sent through a messenger that must outlive
 * this object.
 */
#include "scan/scan_feedback.h"

#include "platform/scan_sound.h"

SystemScanFeedback::SystemScanFeedback(engine::Messenger& messenger)
    : m_messenger(messenger) {}

void SystemScanFeedback::success() {
    platform::playScanSound(m_messenger, platform::ScanSound::click);
}

void SystemScanFeedback::error() {
    platform::playScanSound(m_messenger, platform::ScanSound::alert);
}

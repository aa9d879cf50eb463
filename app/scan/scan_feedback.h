#pragma once

namespace engine {
class Messenger;
}

// What the clerk feels and hears after a scan: a short click for a good read,
// an alert for a code that could not be taken.
class ScanFeedback {
public:
    virtual ~ScanFeedback() = default;
    virtual void success() = 0;
    virtual void error() = 0;
};

// Plays both sounds on the default audio output, when there is one. A desktop
// has no vibration motor, so the haptic half of the feedback is skipped;
// a machine without audio stays silent. Playing never blocks the scan.
class SystemScanFeedback : public ScanFeedback {
public:
    explicit SystemScanFeedback(engine::Messenger& messenger);

    void success() override;
    void error() override;

private:
    engine::Messenger& m_messenger;
};

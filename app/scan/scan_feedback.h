#pragma once

#include <QObject>

#include <memory>

class QAudioSink;
class QIODevice;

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
class SystemScanFeedback : public QObject, public ScanFeedback {
    Q_OBJECT
public:
    explicit SystemScanFeedback(QObject* parent = nullptr);
    ~SystemScanFeedback() override;

    void success() override;
    void error() override;

private:
    // The audio device is looked up once, on first use, so that a terminal
    // that never scans never opens it.
    bool ensureOutput();
    void play(const QByteArray& pcm);

    bool m_probed = false;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_stream = nullptr;
    QByteArray m_click;
    QByteArray m_alert;
};

#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class QAudioSink;
class QIODevice;

namespace engine {
class Messenger;
class PluginRegistrar;
} // namespace engine

// The scan sounds on `tallyport/scan_sound`, played on the default audio
// output when there is one; a machine without audio stays silent.
//
// Methods:
//   play "click" | "alert"  → true, also when nothing could be heard
// Error codes: badArguments, notImplemented, unavailable.
class ScanSoundPlugin : public QObject {
    Q_OBJECT
public:
    static void registerWith(engine::PluginRegistrar* registrar);

    ScanSoundPlugin(engine::Messenger& messenger, QObject* parent);
    ~ScanSoundPlugin() override;

private:
    // The audio device is looked up once, on the first sound, so that a
    // terminal that never scans never opens it.
    bool ensureOutput();
    void play(const QByteArray& pcm);

    bool m_probed = false;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_stream = nullptr;
    QByteArray m_click;
    QByteArray m_alert;
};

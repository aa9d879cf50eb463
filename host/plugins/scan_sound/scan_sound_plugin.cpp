/*
 * Builds two short sounds as raw samples at construction and plays them on request. The channel
 * handler checks the method and the sound name, then passes the matching buffer to play(). That
 * method opens the audio output through ensureOutput() on first use and writes the samples to a
 * stream that stays open. Whether the output opened is remembered for the life of the plugin.
 */
#include "scan_sound_plugin.h"

#include <engine/messenger.h>
#include <engine/plugin_registry.h>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QPointer>
#include <QtEndian>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {
Q_LOGGING_CATEGORY(lcScanSound, "tallyport.scan")

const QString kChannel = u"tallyport/scan_sound"_s;
// Shared by the generated samples and the sink's format; if the two differed, pitch and length
// would shift.
constexpr int kSampleRate = 22050;

// Mono 16-bit tones, faded in and out so they do not pop.
void appendTone(QByteArray& pcm, double hz, int ms, double volume) {
    // For the 35 ms click: 22050 * 35 / 1000 = 771 samples, and the fade is min(192, 110) = 110
    // samples, about 5 ms at either end.
    const int samples = kSampleRate * ms / 1000;
    const int fade = std::min(samples / 4, kSampleRate / 200);
    for (int i = 0; i < samples; ++i) {
        double envelope = 1.0;
        // Under four samples the fade is 0; neither branch is then taken, so nothing divides by
        // zero.
        if (i < fade)
            envelope = double(i) / fade;
        else if (i > samples - fade)
            envelope = double(samples - i) / fade;
        // Volume must stay within 0 to 1, or the conversion to 16 bits below would overflow.
        const double value = std::sin(2 * std::numbers::pi * hz * i / kSampleRate) * volume * envelope;
        const qint16 sample = qToLittleEndian(qint16(value * 32767));
        pcm.append(reinterpret_cast<const char*>(&sample), sizeof sample);
    }
}

void appendSilence(QByteArray& pcm, int ms) {
    // Two bytes per sample, multiplied last so the count stays even: 60 ms gives 1323 samples and
    // 2646 bytes. An odd count would shift the bytes of the samples that follow.
    pcm.append(QByteArray(kSampleRate * ms / 1000 * 2, '\0'));
}
} // namespace

void ScanSoundPlugin::registerWith(engine::PluginRegistrar* registrar) {
    new ScanSoundPlugin(registrar->messenger(), registrar->owner());
}

ScanSoundPlugin::ScanSoundPlugin(engine::Messenger& messenger, QObject* parent)
    : QObject(parent) {
    appendTone(m_click, 2200, 35, 0.5);
    // A higher tone, a gap and a lower tone: 160 + 60 + 220 = 440 ms in total.
    appendTone(m_alert, 440, 160, 0.7);
    appendSilence(m_alert, 60);
    appendTone(m_alert, 330, 220, 0.7);
    messenger.setMethodHandler(kChannel, [self = QPointer(this)](const QString& method,
                                                                 const QVariant& arguments,
                                                                 const engine::ReplyFn& reply) {
        // The handler can outlive the plugin; the QPointer turns null then, and the caller still
        // gets a reply.
        if (!self) {
            reply(engine::MethodReply::failure(u"unavailable"_s, u"the sound service has stopped"_s));
            return;
        }
        if (method != u"play"_s) {
            reply(engine::MethodReply::failure(QString::fromLatin1(engine::kNotImplemented), method));
            return;
        }
        const QString sound = arguments.toString();
        if (sound != u"click"_s && sound != u"alert"_s) {
            reply(engine::MethodReply::failure(u"badArguments"_s, u"no sound named %1"_s.arg(sound)));
            return;
        }
        self->play(sound == u"click"_s ? self->m_click : self->m_alert);
        reply(engine::MethodReply::success(true));
    });
}

ScanSoundPlugin::~ScanSoundPlugin() {
    if (m_sink)
        m_sink->stop();
}

bool ScanSoundPlugin::ensureOutput() {
    if (!m_probed) {
        // Set before the attempt, so a failure is remembered too: the warning appears once and
        // later sounds return at once.
        m_probed = true;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        QAudioFormat format;
        format.setSampleRate(kSampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isNull() && device.isFormatSupported(format)) {
            m_sink = std::make_unique<QAudioSink>(device, format);
            // One stream opened once and fed on demand: starting and stopping
            // a stream per scan would wait on the sound server every time.
            m_stream = m_sink->start();
            // m_stream belongs to the sink and must not be used after it. Here it is null already,
            // so the sink can go and the plugin stays silent.
            if (!m_stream) {
                qCWarning(lcScanSound) << "scan sounds are off: the sound output did not start";
                m_sink.reset();
            }
        } else {
            qCWarning(lcScanSound) << "scan sounds are off: no sound output takes 16-bit mono";
        }
    }
    return m_stream != nullptr;
}

void ScanSoundPlugin::play(const QByteArray& pcm) {
    if (!ensureOutput())
        return;
    // What does not fit the stream's buffer right now is left out: a sound
    // that comes late is worse than one cut short.
    m_stream->write(pcm);
}

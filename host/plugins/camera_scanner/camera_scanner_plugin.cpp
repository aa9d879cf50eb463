/*
 * Runs a camera for the channel's callers, streaming its frames and the barcodes found in them as
 * events. A start call is checked, opens the camera and keeps its reply until the camera opens,
 * fails, times out or is stopped. While running, each frame is sent out and, if the filter wants
 * it, offered to the worker, whose result returns through onDecoded(). m_state decides which
 * camera signals count, and m_session is the ticket that tells current decode results from
 * outdated ones.
 */
#include "camera_scanner_plugin.h"

#include "barcode_formats.h"
#include "camera_source.h"
#include "decode_worker.h"
#include "qt_camera_source.h"

#include <engine/messenger.h>
#include <engine/plugin_registry.h>

#include <QPointer>

#include <optional>
#include <variant>

using namespace Qt::StringLiterals;

namespace {
const QString kChannel = u"tallyport/camera_scanner"_s;
const QString kEvents = u"tallyport/camera_scanner/events"_s;

engine::MethodReply badArguments(const QString& message) {
    return engine::MethodReply::failure(u"badArguments"_s, message);
}

// The start call's settings, or why they are refused.
struct StartRequest {
    ZXing::BarcodeFormats formats;
    QString facing = u"back"_s;
    DetectionFilter::Settings filter;
};

// Settings that are absent or null keep their defaults, while a present but wrong value refuses
// the whole call. The variant holds either the finished request or the reply to send, so nothing
// in the plugin changes before all settings are accepted.
std::variant<StartRequest, engine::MethodReply> parseStart(const QVariant& arguments) {
    if (arguments.isValid() && !arguments.isNull() && arguments.metaType().id() != QMetaType::QVariantMap)
        return badArguments(u"arguments must be a map"_s);
    const QVariantMap map = arguments.toMap();
    StartRequest request;

    // Stays empty when no formats are given, which parseList() reads as every format. An empty
    // list from the caller means the same.
    QStringList names;
    if (const QVariant formats = map.value(u"formats"_s); formats.isValid() && !formats.isNull()) {
        const int type = formats.metaType().id();
        if (type != QMetaType::QStringList && type != QMetaType::QVariantList)
            return badArguments(u"formats must be a list of format names"_s);
        for (const QVariant& name : formats.toList()) {
            if (name.metaType().id() != QMetaType::QString)
                return badArguments(u"formats must be a list of format names"_s);
            names.append(name.toString());
        }
    }
    QString unknown;
    const std::optional<ZXing::BarcodeFormats> formats = barcodeformats::parseList(names, &unknown);
    if (!formats)
        return badArguments(u"unknown barcode format: %1"_s.arg(unknown));
    request.formats = *formats;

    if (const QVariant facing = map.value(u"facing"_s); facing.isValid() && !facing.isNull()) {
        // A value of another type is not refused for its type: it becomes text, and that text
        // fails the comparison below unless it is one of the two words.
        request.facing = facing.toString();
        if (request.facing != u"back"_s && request.facing != u"front"_s)
            return badArguments(u"facing must be \"back\" or \"front\""_s);
    }
    if (const QVariant timeout = map.value(u"detectionTimeoutMs"_s); timeout.isValid() && !timeout.isNull()) {
        bool ok = false;
        // Only convertibility and range are checked, so the text "250" passes as 250 ms. Both ends
        // are allowed: 0 and 3600000 are accepted, -1 and 3600001 are refused.
        const qlonglong ms = timeout.toLongLong(&ok);
        if (!ok || ms < 0 || ms > 3'600'000)
            return badArguments(u"detectionTimeoutMs must be 0 to 3600000"_s);
        request.filter.timeout = std::chrono::milliseconds(ms);
    }
    if (const QVariant only = map.value(u"reportOnlyChanges"_s); only.isValid() && !only.isNull()) {
        if (only.metaType().id() != QMetaType::Bool)
            return badArguments(u"reportOnlyChanges must be a bool"_s);
        request.filter.onlyChanges = only.toBool();
    }
    return request;
}
} // namespace

// The registrar's owner becomes the QObject parent and so deletes the plugin.
void CameraScannerPlugin::registerWith(engine::PluginRegistrar* registrar) {
    new CameraScannerPlugin(registrar->messenger(), registrar->owner(), std::make_unique<QtCameraSource>(),
                            CameraScannerOptions{});
}

CameraScannerPlugin::CameraScannerPlugin(engine::Messenger& messenger, QObject* parent,
                                         std::unique_ptr<CameraSource> camera, CameraScannerOptions options)
    : QObject(parent)
    , m_messenger(messenger)
    , m_camera(std::move(camera))
    , m_worker(std::make_unique<DecodeWorker>())
    , m_options(std::move(options)) {
    // Starts the clock behind now(): without a clock in the options, times are milliseconds since
    // construction.
    m_elapsed.start();
    m_openTimer.setSingleShot(true);
    // Ends an open that got no answer in time. The state returns to idle before the reply goes
    // out, so an opened signal arriving late is ignored by onOpened().
    connect(&m_openTimer, &QTimer::timeout, this, [this] {
        if (m_state != State::opening)
            return;
        m_camera->close();
        m_state = State::idle;
        ++m_session;
        answerOpen(engine::MethodReply::failure(u"timeout"_s, u"the camera did not start"_s));
    });
    connect(m_camera.get(), &CameraSource::opened, this, &CameraScannerPlugin::onOpened);
    connect(m_camera.get(), &CameraSource::failed, this, &CameraScannerPlugin::onFailed);
    connect(m_camera.get(), &CameraSource::frame, this, &CameraScannerPlugin::onFrame);
    connect(m_worker.get(), &DecodeWorker::decoded, this, &CameraScannerPlugin::onDecoded);

    // The handler can outlive the plugin, so it holds a guarded pointer and answers "unavailable"
    // once the plugin is gone.
    m_messenger.setMethodHandler(kChannel, [self = QPointer(this)](const QString& method,
                                                                   const QVariant& arguments,
                                                                   const engine::ReplyFn& reply) {
        if (!self) {
            reply(engine::MethodReply::failure(u"unavailable"_s, u"the camera service has stopped"_s));
            return;
        }
        self->handle(method, arguments, reply);
    });
    // Events flow only while a camera runs, which `start` decides; listening
    // alone starts nothing.
    m_messenger.setEventStreamHandler(kEvents, {});
}

CameraScannerPlugin::~CameraScannerPlugin() {
    // The camera closes with its source, right after this.
    m_camera->disconnect(this);
    // A start or switch still waiting gets its answer even when the plugin goes away first.
    answerOpen(engine::MethodReply::failure(u"unavailable"_s, u"the camera service has stopped"_s));
}

void CameraScannerPlugin::handle(const QString& method, const QVariant& arguments,
                                 const engine::ReplyFn& reply) {
    if (method == u"start"_s) {
        start(arguments, reply);
    } else if (method == u"stop"_s) {
        stop();
        reply(engine::MethodReply::success(true));
    } else if (method == u"toggleTorch"_s) {
        toggleTorch(reply);
    } else if (method == u"switchCamera"_s) {
        switchCamera(reply);
    } else {
        reply(engine::MethodReply::failure(QString::fromLatin1(engine::kNotImplemented),
                                           u"camera_scanner has no method %1"_s.arg(method)));
    }
}

// A refused request leaves a running session untouched, because stop() comes only after both
// checks. The reply is stored by awaitOpen() and sent later by whatever ends the opening.
void CameraScannerPlugin::start(const QVariant& arguments, const engine::ReplyFn& reply) {
    auto parsed = parseStart(arguments);
    if (auto* refused = std::get_if<engine::MethodReply>(&parsed)) {
        reply(*refused);
        return;
    }
    // Asked before anything else is touched, so a system without a camera
    // answers at once and a running session on another system is not lost to
    // a request that cannot succeed anyway.
    if (!m_camera->hasCamera()) {
        reply(engine::MethodReply::failure(u"unsupported"_s, u"this system has no camera"_s));
        return;
    }
    const StartRequest& request = std::get<StartRequest>(parsed);
    stop();
    m_formats = request.formats;
    m_filter.reset(request.filter);
    // Must come before open(): if the camera reports from inside that call, onOpened() and
    // onFailed() need the opening state and the stored reply.
    awaitOpen(reply);
    m_camera->open(request.facing);
}

// Works in any state; when idle it closes nothing. Raising the session makes results of frames
// still being decoded stale, and a start that is still waiting is answered "cancelled".
void CameraScannerPlugin::stop() {
    ++m_session;
    if (m_state != State::idle)
        m_camera->close();
    m_state = State::idle;
    m_torchOn = false;
    answerOpen(engine::MethodReply::failure(u"cancelled"_s, u"the camera was stopped"_s));
}

void CameraScannerPlugin::toggleTorch(const engine::ReplyFn& reply) {
    if (m_state != State::running) {
        reply(engine::MethodReply::failure(u"notStarted"_s, u"no camera is running"_s));
        return;
    }
    if (!m_camera->torchAvailable()) {
        reply(engine::MethodReply::failure(u"torchUnavailable"_s, u"this camera has no light"_s));
        return;
    }
    m_torchOn = !m_torchOn;
    m_camera->setTorch(m_torchOn);
    reply(engine::MethodReply::success(m_torchOn));
}

void CameraScannerPlugin::switchCamera(const engine::ReplyFn& reply) {
    if (m_state != State::running) {
        reply(engine::MethodReply::failure(u"notStarted"_s, u"no camera is running"_s));
        return;
    }
    // The new session and cleared torch are set up before the camera is asked, then put back if
    // there is no other camera. With session 7, the switch moves to 8; on refusal it returns to 7,
    // so a frame offered under 7 still counts when its result arrives.
    const quint64 session = std::exchange(m_session, m_session + 1);
    const bool torchOn = std::exchange(m_torchOn, false);
    awaitOpen(reply);
    if (!m_camera->openOther()) {
        // Nothing changed: the current camera keeps running as it was.
        m_openTimer.stop();
        m_state = State::running;
        m_session = session;
        m_torchOn = torchOn;
        answerOpen(engine::MethodReply::failure(u"noOtherCamera"_s, u"this system has one camera"_s));
    }
}

// Clears the reply slot before filling it, so no earlier caller is overwritten without an answer.
// The order matters: answerOpen() also stops the timer and would send "cancelled" to the new
// caller if it ran last.
void CameraScannerPlugin::awaitOpen(const engine::ReplyFn& reply) {
    answerOpen(engine::MethodReply::failure(u"cancelled"_s, u"overtaken by another call"_s));
    m_state = State::opening;
    m_openReply = reply;
    m_openTimer.start(m_options.openTimeout);
}

void CameraScannerPlugin::answerOpen(const engine::MethodReply& answer) {
    m_openTimer.stop();
    // Emptying the slot before calling the reply makes sure each caller is answered once, even if
    // the reply leads straight into another start. With no reply waiting, only the timer is
    // stopped.
    if (engine::ReplyFn reply = std::exchange(m_openReply, {}))
        reply(answer);
}

void CameraScannerPlugin::onOpened() {
    if (m_state != State::opening)
        return;
    m_state = State::running;
    // The facing comes from the camera and not from the request, so after a switch the caller
    // learns which one is now open.
    answerOpen(engine::MethodReply::success(
        QVariantMap{{u"facing"_s, m_camera->facing()}, {u"torchAvailable"_s, m_camera->torchAvailable()}}));
}

void CameraScannerPlugin::onFailed(const QString& code, const QString& message) {
    // Going idle first means that a further failure reported while the camera closes is ignored.
    // The old state picks the route: an opening camera fails through the waiting reply, a running
    // one has no reply left and fails through an error event.
    const State was = std::exchange(m_state, State::idle);
    if (was == State::idle)
        return;
    ++m_session;
    m_torchOn = false;
    m_camera->close();
    if (was == State::opening)
        answerOpen(engine::MethodReply::failure(code, message));
    else
        sendEvent({{u"event"_s, u"error"_s}, {u"code"_s, code}, {u"message"_s, message}});
}

// The picture goes out as an event whatever the filter says; the filter only decides about
// decoding. The current session travels with the frame as its ticket.
void CameraScannerPlugin::onFrame(const QImage& image) {
    if (m_state != State::running)
        return;
    sendEvent({{u"event"_s, u"frame"_s}, {u"image"_s, image}});
    // Inside the time-out no report can follow, so the frame is not worth
    // decoding; a busy worker drops it by itself.
    if (m_filter.wantsFrame(now()))
        m_worker->offer(image, m_formats, m_session);
}

void CameraScannerPlugin::onDecoded(quint64 ticket, const QList<DecodedBarcode>& barcodes) {
    // A result may arrive after a stop, switch, failure or time-out; each of these raised
    // m_session, so the old ticket no longer matches.
    if (ticket != m_session || m_state != State::running)
        return;
    // The filter also sees empty results, and it may hold back codes that were found, in which
    // case no detection event is sent.
    const QList<DecodedBarcode> reported = m_filter.take(barcodes, now());
    if (!reported.isEmpty()) {
        QVariantList list;
        for (const DecodedBarcode& barcode : reported)
            list.append(QVariantMap{{u"rawValue"_s, barcode.rawValue}, {u"format"_s, barcode.format}});
        sendEvent({{u"event"_s, u"detection"_s}, {u"barcodes"_s, list}});
    }
    // Emitted for each current result, reported or not, and after the detection event if there is
    // one; outdated results do not emit it.
    Q_EMIT frameJudged();
}

qint64 CameraScannerPlugin::now() const {
    return m_options.clock ? m_options.clock() : m_elapsed.elapsed();
}

void CameraScannerPlugin::sendEvent(const QVariantMap& event) {
    m_messenger.sendEvent(kEvents, event);
}

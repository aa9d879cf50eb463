/*
 * Sends camera requests as method calls on one channel and hands back each outcome as a
 * CameraAnswer, so a refusal travels as data. start, stop, toggleTorch and switchCamera build
 * their arguments and go through call, which adds a time limit and turns an error reply into a
 * CameraError. Frames, detections and failures come the other way as maps on a second channel that
 * the three listeners share, each picking its own kind by the "event" entry. Once the messenger is
 * gone, calls answer "unavailable" and listeners are not registered.
 */
#include "platform/camera_scanner_client.h"

#include "platform/channel_call.h"

#include <engine/messenger.h>

#include <QStringList>

#include <array>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace platform {

namespace {

const QString kChannel = u"tallyport/camera_scanner"_s;
const QString kEventChannel = u"tallyport/camera_scanner/events"_s;

// The service gives up opening a camera after 10 s by itself; these bounds
// only catch a service that never answers at all.
constexpr std::chrono::milliseconds kOpenLimit = 20s;
constexpr std::chrono::milliseconds kShortCallLimit = 10s;

// In the order of CameraFormat.
constexpr std::array<QStringView, 17> kFormatNames{
    u"ean13",       u"ean8",       u"upcA",    u"upcE",    u"code128",         u"code39",
    u"code93",      u"itf",        u"codabar", u"dataBar", u"dataBarExpanded", u"qrCode",
    u"microQrCode", u"dataMatrix", u"pdf417",  u"aztec",   u"maxiCode"};
// maxiCode has the value 16, so 16 + 1 must equal the 17 names. This compares counts only and
// relies on maxiCode being the last enumerator; a new format goes before it, with its name at the
// same position in the table.
static_assert(kFormatNames.size() == std::size_t(CameraFormat::maxiCode) + 1);

QString facingName(CameraFacing facing) {
    if (facing == CameraFacing::front)
        return u"front"_s;
    return facing == CameraFacing::external ? u"external"_s : u"back"_s;
}

// An unknown or missing name becomes back, the same default that CameraInfo has, so this
// conversion cannot fail.
CameraFacing facingOf(const QString& name) {
    if (name == u"front"_s)
        return CameraFacing::front;
    if (name == u"external"_s)
        return CameraFacing::external;
    return CameraFacing::back;
}

// An answer that is no map, or lacks an entry, reads as the back camera without a torch.
CameraInfo cameraInfoOf(const QVariant& value) {
    const QVariantMap map = value.toMap();
    return {facingOf(map.value(u"facing"_s).toString()), map.value(u"torchAvailable"_s).toBool()};
}

QList<CameraBarcode> barcodesOf(const QVariant& value) {
    QList<CameraBarcode> barcodes;
    const QVariantList list = value.toList();
    barcodes.reserve(list.size());
    // An item that is not a map still adds a barcode, with both texts empty, so the result has as
    // many entries as the event's list.
    for (const QVariant& item : list) {
        const QVariantMap map = item.toMap();
        barcodes.append({map.value(u"rawValue"_s).toString(), map.value(u"format"_s).toString()});
    }
    return barcodes;
}

QString eventKind(const QVariantMap& event) {
    return event.value(u"event"_s).toString();
}

// Carries an error over to an answer of another value type. Use it only after ok() was false:
// without an error the result would pass as a success holding a default T.
template <typename T> CameraAnswer<T> failedWith(const CameraAnswer<QVariant>& answer) {
    return {T{}, answer.error};
}

} // namespace

CameraScannerClient::CameraScannerClient(engine::Messenger& messenger)
    : m_messenger(&messenger) {}

// The parameters are taken by value so that the coroutine owns them while it is suspended,
// whatever the caller does with its own.
QCoro::Task<CameraAnswer<QVariant>> CameraScannerClient::call(QString method, QVariantMap arguments,
                                                              std::chrono::milliseconds limit) {
    if (!m_messenger)
        co_return CameraAnswer<QVariant>{{}, CameraError{u"unavailable"_s, u"The camera service is gone"_s}};
    // Nothing of `this` is touched after the wait: a caller may release the
    // client while a stop it sent on its way out is still running.
    const engine::MethodReply reply =
        co_await callChannelWithin(*m_messenger, kChannel, method, arguments, limit);
    // A passed limit and a reply destroyed unanswered also arrive here as error replies, made by
    // callChannelWithin and the awaiter below it, so they need no handling of their own.
    if (reply.isError()) {
        const CameraError refused{reply.error().code, reply.error().message};
        co_return CameraAnswer<QVariant>{{}, refused};
    }
    co_return CameraAnswer<QVariant>{reply.value(), std::nullopt};
}

QCoro::Task<CameraAnswer<CameraInfo>> CameraScannerClient::start(CameraSettings settings) {
    QStringList formats;
    for (const CameraFormat format : std::as_const(settings.formats))
        formats.append(formatName(format));
    // An empty format list is sent as it is; by CameraSettings that asks for every format.
    const QVariantMap arguments{{u"formats"_s, formats},
                                {u"facing"_s, facingName(settings.facing)},
                                {u"detectionTimeoutMs"_s, settings.detectionTimeoutMs},
                                {u"reportOnlyChanges"_s, settings.reportOnlyChanges}};
    // The 20 s bound is longer than the service's own 10 s for opening a camera, so the service's
    // error has time to arrive before callChannelWithin replaces it with "timeout".
    const CameraAnswer<QVariant> answer = co_await call(u"start"_s, arguments, kOpenLimit);
    if (!answer.ok())
        co_return failedWith<CameraInfo>(answer);
    co_return CameraAnswer<CameraInfo>{cameraInfoOf(answer.value), std::nullopt};
}

// Whatever value the service sends is ignored: the answer is true without an error, or false with
// one.
QCoro::Task<CameraAnswer<bool>> CameraScannerClient::stop() {
    const CameraAnswer<QVariant> answer = co_await call(u"stop"_s, QVariantMap(), kShortCallLimit);
    co_return CameraAnswer<bool>{answer.ok(), answer.error};
}

// The value false means "light off" only when ok() is true; a failed call also holds false, next
// to its error.
QCoro::Task<CameraAnswer<bool>> CameraScannerClient::toggleTorch() {
    const CameraAnswer<QVariant> answer = co_await call(u"toggleTorch"_s, QVariantMap(), kShortCallLimit);
    if (!answer.ok())
        co_return failedWith<bool>(answer);
    co_return CameraAnswer<bool>{answer.value.toBool(), std::nullopt};
}

QCoro::Task<CameraAnswer<CameraInfo>> CameraScannerClient::switchCamera() {
    const CameraAnswer<QVariant> answer = co_await call(u"switchCamera"_s, QVariantMap(), kOpenLimit);
    if (!answer.ok())
        co_return failedWith<CameraInfo>(answer);
    co_return CameraAnswer<CameraInfo>{cameraInfoOf(answer.value), std::nullopt};
}

// Returns the id that cancel takes, or 0 when the messenger is gone and nothing was registered.
int CameraScannerClient::onFrame(QObject* context, std::function<void(const QImage&)> onImage) {
    if (!m_messenger)
        return 0;
    return m_messenger->listen(kEventChannel, context, [onImage = std::move(onImage)](const QVariant& event) {
        const QVariantMap map = event.toMap();
        if (eventKind(map) == u"frame"_s)
            onImage(map.value(u"image"_s).value<QImage>());
    });
}

int CameraScannerClient::onDetection(QObject* context,
                                     std::function<void(const QList<CameraBarcode>&)> onCodes) {
    if (!m_messenger)
        return 0;
    return m_messenger->listen(kEventChannel, context, [onCodes = std::move(onCodes)](const QVariant& event) {
        const QVariantMap map = event.toMap();
        if (eventKind(map) != u"detection"_s)
            return;
        const QList<CameraBarcode> barcodes = barcodesOf(map.value(u"barcodes"_s));
        if (!barcodes.isEmpty())
            onCodes(barcodes);
    });
}

int CameraScannerClient::onError(QObject* context, std::function<void(const CameraError&)> onFailure) {
    if (!m_messenger)
        return 0;
    // Failures come by two routes, an "error" event and a broken stream, and each needs its own
    // lambda. Sharing one function object lets both call the same onFailure, including any state
    // it captured, instead of separate copies.
    auto shared = std::make_shared<std::function<void(const CameraError&)>>(std::move(onFailure));
    return m_messenger->listen(
        kEventChannel, context,
        [shared](const QVariant& event) {
            const QVariantMap map = event.toMap();
            if (eventKind(map) == u"error"_s)
                (*shared)({map.value(u"code"_s).toString(), map.value(u"message"_s).toString()});
        },
        [shared](const engine::ChannelError& error) {
            (*shared)({error.code, error.message});
        });
}

// The id 0 is what the listeners return when nothing was registered, so callers may pass on any id
// they got without checking it.
void CameraScannerClient::cancel(int listenerId) {
    if (m_messenger && listenerId != 0)
        m_messenger->cancelListening(listenerId);
}

QString CameraScannerClient::formatName(CameraFormat format) {
    return kFormatNames[std::size_t(format)].toString();
}

} // namespace platform

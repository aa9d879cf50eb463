/*
 * Decides what a camera page does with scanner results: a detection becomes a code that closes the
 * host screen, while a failure becomes changed() and a hint for the page to fetch. Torch and
 * camera presses are coroutines that wait for the scanner, then check that this object and its
 * screen are still there before touching any state.
 */
#include "scan/camera_scan_page_state.h"

#include "scan/camera_scanner_controller.h"
#include "toolkit/screen_host.h"

#include <QPointer>

using namespace Qt::StringLiterals;
using platform::CameraFormat;

CameraScanPageState::CameraScanPageState(engine::Messenger& messenger, ScreenHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_scanner(new CameraScannerController(messenger, scannerSettings(), this))
    , m_clock([] { return std::chrono::steady_clock::now(); }) {
    connect(m_scanner, &CameraScannerController::detected, this, &CameraScanPageState::onDetect);
    // changed() carries no error: the page asks errorHint(), which works because the scanner
    // stores the error and its failed status before emitting failed().
    connect(m_scanner, &CameraScannerController::failed, this, &CameraScanPageState::changed);
}

CameraScanPageState::~CameraScanPageState() = default;

platform::CameraSettings CameraScanPageState::scannerSettings() {
    platform::CameraSettings settings;
    settings.formats = {CameraFormat::ean13, CameraFormat::ean8,    CameraFormat::upcA,
                        CameraFormat::upcE,  CameraFormat::code128, CameraFormat::code39,
                        CameraFormat::itf,   CameraFormat::qrCode};
    settings.facing = platform::CameraFacing::back;
    settings.detectionTimeoutMs = 600;
    return settings;
}

QString CameraScanPageState::errorHintFor(const platform::CameraError& error) {
    if (error.code == u"permissionDenied"_s)
        return u"没有相机权限。\n请在系统设置里允许本应用使用相机，\n或改用底部的键盘输入。"_s;
    if (error.code == u"unsupported"_s)
        return u"这台设备不支持相机扫码。\n请使用扫码枪或键盘输入。"_s;
    // An error without a message shows its code instead.
    const QString detail = error.message.isEmpty() ? error.code : error.message;
    return u"相机启动失败："_s + detail + u"\n可以改用键盘输入。"_s;
}

void CameraScanPageState::setClock(Clock clock) {
    m_clock = std::move(clock);
}

std::optional<QString> CameraScanPageState::errorHint() const {
    if (m_scanner->status() != CameraScannerController::Status::failed)
        return std::nullopt;
    return errorHintFor(m_scanner->error());
}

void CameraScanPageState::onDetect(const QList<platform::CameraBarcode>& barcodes) {
    if (!m_host.isShown())
        return;
    QString code;
    // Blank values are skipped: for "  " followed by " 690 " the loop ends with "690".
    for (const platform::CameraBarcode& barcode : barcodes) {
        code = barcode.rawValue.trimmed();
        if (!code.isEmpty())
            break;
    }
    if (code.isEmpty())
        return;
    const auto now = m_clock();
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastAt);
    // The first code passes because an unset m_lastCode equals no string. After that the same code
    // is dropped at 1199 ms and accepted at 1200 ms, while a different code passes at once. A
    // dropped repeat leaves m_lastAt alone, so the window runs from the last returned code.
    if (m_lastCode == code && since <= kRepeatWindow)
        return;
    m_lastCode = code;
    m_lastAt = now;
    m_host.closeScreen(QVariant(code));
}

QCoro::Task<void> CameraScanPageState::toggleTorch() {
    // This object may be deleted during the wait, so no member may be read before self is checked.
    QPointer<CameraScanPageState> self(this);
    const bool answered = co_await m_scanner->toggleTorch();
    // The flag counts the presses the scanner took, not the light it reports.
    if (!self || !answered || !m_host.isShown())
        co_return;
    m_torchOn = !m_torchOn;
    Q_EMIT changed();
}

QCoro::Task<void> CameraScanPageState::switchCamera() {
    QPointer<CameraScanPageState> self(this);
    const bool switched = co_await m_scanner->switchCamera();
    if (!self || !m_host.isShown())
        co_return;
    // The other camera starts with its light off, so the next press switches it on.
    if (switched)
        m_torchOn = false;
    Q_EMIT changed();
}

void CameraScanPageState::useKeyboard() {
    m_host.closeScreen();
}

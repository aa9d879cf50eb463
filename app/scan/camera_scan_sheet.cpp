/*
 * Runs a one-shot camera page directly on the scanner, without a state object of its own. The view
 * starts the scanner when shown and draws its frames; a detection closes the page with the raw
 * code, and a failure puts a hint in place of the picture, from where the clerk can close the page
 * without a code.
 */
#include "scan/camera_scan_sheet.h"

#include "scan/camera_scan_page_state.h"
#include "scan/camera_scanner_controller.h"
#include "scan/camera_view.h"
#include "toolkit/icon_button.h"
#include "util/fire_and_forget.h"

#include <QLabel>

using namespace Qt::StringLiterals;
using platform::CameraFormat;

namespace {
constexpr int kCaptionBottomMargin = 40;
} // namespace

CameraScanSheet::CameraScanSheet(engine::Messenger& messenger, QWidget* parent)
    : Page(parent)
    , m_scanner(new CameraScannerController(messenger, scannerSettings(), this))
    , m_torch(addAction(u"flash_on"_s, u"补光灯"_s, u"torchButton"_s))
    , m_switchCamera(addAction(u"cameraswitch"_s, u"切换摄像头"_s, u"switchCameraButton"_s))
    , m_view(new CameraView({QSize(260, 180), 2, 12}, cameraCaption(u"将条码对准框内"_s, u"scanHint"_s),
                            kCaptionBottomMargin)) {
    // styleAsCameraPage() below builds its selectors from this name, so the order matters.
    setObjectName(u"cameraScanSheet"_s);
    setTitle(u"摄像头扫码"_s);
    styleAsCameraPage(this);
    m_torch->setIconColor(Qt::white);
    m_switchCamera->setIconColor(Qt::white);
    setBody(m_view);
    // Has to happen before the page is shown, because the view starts the session in its show
    // event.
    m_view->setScanner(m_scanner);

    // The answers change nothing on this page: the light and the picture show for themselves.
    connect(m_torch, &IconButton::clicked, this, [this] { fireAndForget(m_scanner->toggleTorch()); });
    connect(m_switchCamera, &IconButton::clicked, this, [this] { fireAndForget(m_scanner->switchCamera()); });
    connect(m_scanner, &CameraScannerController::detected, this, &CameraScanSheet::onDetect);
    connect(m_scanner, &CameraScannerController::failed, this, &CameraScanSheet::showFailure);
    connect(m_view, &CameraView::keyboardRequested, this, [this] { closeScreen(); });
}

CameraScanSheet::~CameraScanSheet() = default;

platform::CameraSettings CameraScanSheet::scannerSettings() {
    platform::CameraSettings settings;
    settings.formats = {CameraFormat::ean13,  CameraFormat::ean8,      CameraFormat::code128,
                        CameraFormat::code39, CameraFormat::code93,    CameraFormat::itf,
                        CameraFormat::qrCode, CameraFormat::dataMatrix};
    settings.reportOnlyChanges = true;
    return settings;
}

void CameraScanSheet::onDetect(const QList<platform::CameraBarcode>& barcodes) {
    // m_done stays false after an empty list or value, so a later detection can still close the
    // page.
    if (m_done || barcodes.isEmpty())
        return;
    const QString& raw = barcodes.first().rawValue;
    if (raw.isEmpty())
        return;
    m_done = true;
    // A desktop terminal has no vibration motor: the haptic pulse is skipped.
    closeScreen(QVariant(raw));
}

// Reached both when the start is refused and when a running camera breaks down. The text comes
// from the other camera page's state class, so both pages use the same words.
void CameraScanSheet::showFailure(const platform::CameraError& error) {
    m_view->showError(CameraScanPageState::errorHintFor(error));
}

/*
 * Builds the camera page and wires it as a loop: button presses go to the state object, which
 * talks to the scanner and emits changed(), and render() then redraws the torch button and any
 * error from that state. Camera frames bypass this path, since the view takes them straight from
 * the scanner.
 */
#include "scan/camera_scan_page.h"

#include "scan/camera_scan_page_state.h"
#include "scan/camera_scanner_controller.h"
#include "scan/camera_view.h"
#include "tokens/typography.h"
#include "toolkit/icon_button.h"
#include "util/fire_and_forget.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {
constexpr int kCaptionBottomMargin = 32;

// White text on a rounded dark band, readable over any picture.
QLabel* scanCaption() {
    QLabel* caption = cameraCaption(u"将条码对准取景框，识别后自动返回"_s, u"scanHint"_s);
    // The smaller size keeps the whole sentence on one line of a 360-wide terminal.
    caption->setFont(ErpText::bodySmall().font);
    // The selector works through the object name passed to cameraCaption() above.
    caption->setStyleSheet(
        u"#scanHint { background: rgba(0, 0, 0, 140); border-radius: 24px; padding: 12px 16px; }"_s);
    return caption;
}
} // namespace

CameraScanPage::CameraScanPage(engine::Messenger& messenger, QString title, QWidget* parent)
    : Page(parent)
    , m_state(new CameraScanPageState(messenger, *this, this))
    , m_torch(addAction(u"flashlight_off"_s, u"打开手电筒"_s, u"torchButton"_s))
    , m_switchCamera(addAction(u"cameraswitch"_s, u"切换摄像头"_s, u"switchCameraButton"_s))
    , m_view(new CameraView({QSize(260, 160), 3, 12}, scanCaption(), kCaptionBottomMargin)) {
    // The name must be set before styleAsCameraPage(), which writes it into its style sheet
    // selectors.
    setObjectName(u"cameraScanPage"_s);
    setTitle(title);
    styleAsCameraPage(this);
    m_torch->setIconColor(Qt::white);
    m_switchCamera->setIconColor(Qt::white);
    setBody(m_view);

    connect(m_torch, &IconButton::clicked, this, [this] { fireAndForget(m_state->toggleTorch()); });
    connect(m_switchCamera, &IconButton::clicked, this, [this] { fireAndForget(m_state->switchCamera()); });
    connect(m_view, &CameraView::keyboardRequested, m_state, &CameraScanPageState::useKeyboard);
    m_view->setScanner(&m_state->scanner());
    connect(m_state, &CameraScanPageState::changed, this, &CameraScanPage::render);
    render();
}

CameraScanPage::~CameraScanPage() = default;

void CameraScanPage::render() {
    const bool on = m_state->torchOn();
    m_torch->setIconName(on ? u"flashlight_on"_s : u"flashlight_off"_s);
    m_torch->setToolTipText(on ? u"关闭手电筒"_s : u"打开手电筒"_s);
    // changed() also follows torch and camera presses, so the same hint can turn up again; the
    // first one shown stays.
    if (const std::optional<QString> hint = m_state->errorHint(); hint && !m_view->showsError())
        m_view->showError(*hint);
}

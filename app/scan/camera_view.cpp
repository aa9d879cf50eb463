/*
 * Draws the camera picture with its overlays and ties the scanner session to the widget's life on
 * screen. The first show event starts the scanner, each frame it emits is stored and triggers a
 * repaint, and hiding the view stops the session once the page has closed. An error replaces
 * picture, frame and caption, and its keyboard button is passed on as the view's own signal.
 */
#include "scan/camera_view.h"

#include "scan/camera_scanner_controller.h"
#include "tokens/typography.h"
#include "toolkit/app_bar.h"
#include "toolkit/button.h"
#include "toolkit/elided_label.h"
#include "toolkit/icon.h"
#include "toolkit/icon_button.h"
#include "toolkit/page.h"
#include "toolkit/text_label.h"
#include "util/fire_and_forget.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Stands out on any camera picture, light or dark.
const QColor kViewfinderColor(0x69, 0xF0, 0xAE);
const QColor kErrorTextColor(0xBD, 0xBD, 0xBD);
} // namespace

// Reads the object name at the time of the call, so it must be set by then: "cameraScanPage" gives
// the selectors "#cameraScanPage, #cameraScanPage #appBar".
void styleAsCameraPage(Page* page) {
    page->setStyleSheet(u"#%1, #%1 #appBar { background: #000000; border: none; }"_s.arg(page->objectName()));
    setTextColor(page->appBar()->titleLabel(), Qt::white);
    page->appBar()->backButton()->setIconColor(Qt::white);
}

// The label has no parent yet; the CameraView it is handed to becomes its owner.
QLabel* cameraCaption(const QString& text, const QString& objectName) {
    auto* caption = new TextLabel(text);
    caption->setObjectName(objectName);
    // One line: a wrapped caption would cover more of the picture the clerk aims with.
    caption->setAlignment(Qt::AlignCenter);
    caption->setFont(ErpText::body().font);
    setTextColor(caption, Qt::white);
    return caption;
}

CameraErrorView::CameraErrorView(QWidget* parent)
    : QWidget(parent)
    , m_hint(new TextLabel(this))
    , m_keyboard(new ErpButton(u"改用键盘输入"_s, ErpButton::Variant::filled, this)) {
    setObjectName(u"errorView"_s);
    auto* icon = new IconLabel(u"no_photography"_s, 64, kErrorTextColor, this);
    icon->setObjectName(u"errorIcon"_s);
    icon->setAccessibleName(u"相机不可用"_s);

    m_hint->setObjectName(u"errorHint"_s);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setFont(ErpText::font(15));
    setTextColor(m_hint, kErrorTextColor);

    m_keyboard->setObjectName(u"keyboardButton"_s);
    m_keyboard->setIconName(u"keyboard"_s);
    m_keyboard->setAccessibleName(u"改用键盘输入"_s);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    // Equal stretches here and after the button keep the group centred vertically.
    column->addStretch(1);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(m_hint);
    column->addSpacing(8);
    column->addWidget(m_keyboard, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(m_keyboard, &QPushButton::clicked, this, &CameraErrorView::keyboardRequested);
}

QString CameraErrorView::hint() const {
    return m_hint->text();
}

void CameraErrorView::setHint(const QString& hint) {
    m_hint->setText(hint);
}

CameraView::CameraView(ViewfinderLook look, QWidget* caption, int captionBottomMargin, QWidget* parent)
    : QWidget(parent)
    , m_viewfinder(new QWidget(this))
    , m_caption(caption)
    , m_captionBottomMargin(captionBottomMargin)
    , m_error(new CameraErrorView(this)) {
    setObjectName(u"previewView"_s);
    setAccessibleName(u"相机画面"_s);
    // Qt does not clear the background of such a widget, so paintEvent() must cover every pixel,
    // which its black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_viewfinder->setObjectName(u"viewfinderFrame"_s);
    m_viewfinder->setAttribute(Qt::WA_StyledBackground);
    m_viewfinder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_viewfinder->setFixedSize(look.size);
    m_viewfinder->setStyleSheet(u"#viewfinderFrame { background: transparent; border: %1px solid %2; "
                                u"border-radius: %3px; }"_s.arg(look.borderWidth)
                                    .arg(kViewfinderColor.name())
                                    .arg(look.radius));

    // Reparented after m_error was created, the caption lies above it, so showError() has to hide
    // it.
    m_caption->setParent(this);
    m_error->hide();
    connect(m_error, &CameraErrorView::keyboardRequested, this, &CameraView::keyboardRequested);
}

void CameraView::setScanner(CameraScannerController* scanner) {
    m_scanner = scanner;
    connect(scanner, &CameraScannerController::frameArrived, this, &CameraView::setFrame);
}

void CameraView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Without a scanner m_started stays false, so a later show event can still start one.
    if (m_scanner && !m_started) {
        m_started = true;
        fireAndForget(m_scanner->start());
    }
}

void CameraView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden because the page closed: the camera goes now, not when the page is deleted later.
    const Page* page = Page::of(this);
    // A view hidden while its page is still shown keeps its session, since a stopped scanner
    // cannot be started again.
    if (m_scanner && page && !page->isShown())
        m_scanner->stop();
}

void CameraView::setFrame(const QImage& frame) {
    if (showsError())
        return;
    m_frame = frame;
    update();
}

void CameraView::showError(const QString& hint) {
    m_error->setHint(hint);
    // Dropping the last picture makes paintEvent() leave plain black behind the error.
    m_frame = QImage();
    m_viewfinder->hide();
    m_caption->hide();
    m_error->setGeometry(rect());
    m_error->show();
    update();
}

bool CameraView::showsError() const {
    // isHidden() reflects the explicit hide() and show() calls, so the answer holds even while the
    // page itself is not on screen, when isVisible() would be false.
    return !m_error->isHidden();
}

void CameraView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_frame.isNull())
        return;
    // Fills the whole view like a viewfinder: the picture is cropped, never letter-boxed.
    const QSize scaled = m_frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    // The offsets turn negative where the picture overhangs: a 640x480 frame in a 360x640 view
    // scales to 853x640 and is drawn from x = -246, y = 0, cutting both sides about equally.
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frame);
}

void CameraView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

void CameraView::placeOverlays() {
    const QSize frameSize = m_viewfinder->size();
    m_viewfinder->move((width() - frameSize.width()) / 2, (height() - frameSize.height()) / 2);
    // Keeps at least 16 pixels free on either side: a 360-wide view allows a caption of 328. One
    // of 300x40 with a margin of 32 in a 640-high view lands at x = 30, y = 568.
    const QSize captionSize = m_caption->sizeHint().boundedTo(QSize(width() - 32, height()));
    m_caption->setGeometry((width() - captionSize.width()) / 2,
                           height() - m_captionBottomMargin - captionSize.height(), captionSize.width(),
                           captionSize.height());
    m_error->setGeometry(rect());
}

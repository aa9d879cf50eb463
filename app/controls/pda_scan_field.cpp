#include "controls/pda_scan_field.h"

#include "scan/camera_scan_sheet.h"
#include "scan/scan_feedback.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/button.h"
#include "toolkit/icon.h"
#include "toolkit/icon_button.h"
#include "toolkit/modal_sheet.h"
#include "toolkit/page.h"
#include "util/fire_and_forget.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Wedge scanners often report one label twice within a few hundred milliseconds.
constexpr std::chrono::milliseconds kDuplicateWindow = 800ms;
// A dialog or another input may hold the focus for a moment before the field takes it back.
constexpr std::chrono::milliseconds kRefocusDelay = 600ms;
constexpr int kFieldHeight = 56;
constexpr int kClearButtonSize = 48;

// The on-screen keyboard shows "done": Enter submits, it never moves on to another input.
class ScanLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        if (query == Qt::ImEnterKeyType)
            return int(Qt::EnterKeyDone);
        return QLineEdit::inputMethodQuery(query);
    }
};

ModalSheet* enclosingSheet(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* sheet = qobject_cast<ModalSheet*>(w))
            return sheet->isOpen() ? sheet : nullptr;
    }
    return nullptr;
}

bool isEditableInput(const QWidget* widget) {
    if (auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    return false;
}

} // namespace

PdaScanField::PdaScanField(engine::Messenger& messenger, std::function<void(const QString&)> onSubmit,
                           const QString& hint, QWidget* parent)
    : QWidget(parent)
    , m_messenger(messenger)
    , m_onSubmit(std::move(onSubmit))
    , m_clock([] { return std::chrono::steady_clock::now(); })
    , m_edit(new ScanLineEdit(this))
    , m_clear(new IconButton(u"close"_s, u"清除"_s, m_edit))
    , m_camera(new ErpButton(QString(), ErpButton::Variant::Outlined, this))
    , m_refocusTimer(new QTimer(this)) {
    m_edit->setObjectName(u"scanEdit"_s);
    m_edit->setAccessibleName(hint);
    m_edit->setPlaceholderText(hint);
    m_edit->setFixedHeight(kFieldHeight);
    m_edit->setFont(ErpText::font(17, 600));
    // Prediction and auto-capitals would rewrite what the scanner types.
    m_edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_edit->addAction(erpIcon(u"qr_code_scanner"_s, ErpThemeContext::erp().textMuted),
                      QLineEdit::LeadingPosition);
    m_edit->installEventFilter(this);

    m_clear->setObjectName(u"clearButton"_s);
    m_clear->hide();

    m_camera->setObjectName(u"cameraButton"_s);
    m_camera->setIconName(u"photo_camera"_s, 24);
    m_camera->setToolTip(u"相机扫码"_s);
    m_camera->setAccessibleName(u"相机扫码"_s);
    m_camera->setFixedSize(kFieldHeight, kFieldHeight);
    // A tap on the camera button must not pull the focus away from the scanner's input.
    m_camera->setFocusPolicy(Qt::TabFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_edit, 1);
    row->addWidget(m_camera);

    m_refocusTimer->setSingleShot(true);
    m_refocusTimer->setInterval(kRefocusDelay);
    connect(m_refocusTimer, &QTimer::timeout, this, &PdaScanField::refocusTimedOut);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { submit(m_edit->text()); });
    connect(m_edit, &QLineEdit::textChanged, this, &PdaScanField::textChanged);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_edit->clear();
        secureFocus();
    });
    connect(m_camera, &QPushButton::clicked, this, [this] { fireAndForget(scanWithCamera()); });
}

PdaScanField::~PdaScanField() {
    // The edit outlives this body; its last focus events must not reach a half-destroyed field.
    m_edit->removeEventFilter(this);
    m_refocusTimer->stop();
}

void PdaScanField::setClock(Clock clock) {
    m_clock = std::move(clock);
}

QString PdaScanField::hint() const {
    return m_edit->placeholderText();
}

void PdaScanField::submit(const QString& text) {
    const QString code = text.trimmed();
    if (code.isEmpty())
        return;
    const auto now = m_clock();
    const bool duplicate = m_lastCode == code && now - m_lastAt < kDuplicateWindow;
    // Emptied before the code is passed on, so that the next code, which a scanner may
    // type while the screen is still handling this one, starts in an empty field.
    m_edit->clear();
    if (duplicate)
        return;
    m_lastCode = code;
    m_lastAt = now;
    // A desktop terminal has no vibration motor: the haptic half of the feedback is skipped.
    if (m_feedback)
        m_feedback->success();
    const QPointer<PdaScanField> self(this);
    if (m_onSubmit)
        m_onSubmit(code);
    if (self)
        secureFocus();
}

void PdaScanField::secureFocus() {
    if (!isShownOnItsPage() || sheetOverPage())
        return;
    m_edit->setFocus(Qt::OtherFocusReason);
    m_edit->end(false);
}

QCoro::Task<void> PdaScanField::scanWithCamera() {
    Page* page = Page::of(this);
    if (!page)
        co_return;
    const QPointer<PdaScanField> self(this);
    engine::Messenger* messenger = &m_messenger;
    const QVariant result =
        co_await page->openPage([messenger] { return std::make_unique<CameraScanSheet>(*messenger); });
    // The screen may have closed, and taken the field with it, while the camera was open.
    if (!self)
        co_return;
    const QString code = result.toString();
    if (code.trimmed().isEmpty())
        secureFocus();
    else
        submit(code);
}

bool PdaScanField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusOut)
            lostFocus();
        else if (event->type() == QEvent::Resize)
            placeClearButton();
    }
    return QWidget::eventFilter(watched, event);
}

void PdaScanField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (Page* page = Page::of(this); page && page != m_page) {
        if (m_page)
            disconnect(m_page, &Page::revealed, this, &PdaScanField::secureFocus);
        m_page = page;
        connect(page, &Page::revealed, this, &PdaScanField::secureFocus);
    }
    if (!m_firstShown) {
        m_firstShown = true;
        // After the first layout pass, when the page the field stands on is on screen.
        QTimer::singleShot(0, this, &PdaScanField::secureFocus);
    }
}

bool PdaScanField::isShownOnItsPage() const {
    return isVisible() && (!m_page || m_page->isShown());
}

ModalSheet* PdaScanField::sheetOverPage() const {
    if (m_page) {
        if (ModalSheet* sheet = m_page->openSheet())
            return sheet;
    }
    return enclosingSheet(QApplication::focusWidget());
}

bool PdaScanField::anotherInputHoldsFocus() const {
    QWidget* focus = QApplication::focusWidget();
    return focus && focus != m_edit && isEditableInput(focus);
}

void PdaScanField::lostFocus() {
    if (isShownOnItsPage())
        m_refocusTimer->start();
}

void PdaScanField::refocusTimedOut() {
    if (!isShownOnItsPage() || m_edit->hasFocus())
        return;
    // Taking the focus from an open dialog would send the clerk's typing to the wrong
    // place: wait for it to close instead.
    if (ModalSheet* sheet = sheetOverPage()) {
        if (m_awaitedSheet != sheet) {
            m_awaitedSheet = sheet;
            connect(
                sheet, &ModalSheet::finished, this,
                [this] {
                    m_awaitedSheet = nullptr;
                    secureFocus();
                },
                Qt::SingleShotConnection);
        }
        return;
    }
    // Another input the clerk chose on the page keeps the focus until it lets go.
    if (anotherInputHoldsFocus())
        return;
    secureFocus();
}

void PdaScanField::textChanged() {
    const bool hasText = !m_edit->text().isEmpty();
    if (m_clear->isHidden() != hasText)
        return;
    m_clear->setVisible(hasText);
    m_edit->setTextMargins(0, 0, hasText ? kClearButtonSize : 0, 0);
    placeClearButton();
}

void PdaScanField::placeClearButton() {
    const int margin = (kFieldHeight - kClearButtonSize) / 2;
    m_clear->move(m_edit->width() - kClearButtonSize - margin, (m_edit->height() - kClearButtonSize) / 2);
}

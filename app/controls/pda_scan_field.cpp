#include "controls/pda_scan_field.h"

#include "controls/scan_focus_keeper.h"
#include "scan/camera_scan_sheet.h"
#include "scan/scan_feedback.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/button.h"
#include "toolkit/icon.h"
#include "toolkit/icon_button.h"
#include "toolkit/line_edit_actions.h"
#include "toolkit/page.h"
#include "util/fire_and_forget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Wedge scanners often report one label twice within a few hundred milliseconds.
constexpr std::chrono::milliseconds kDuplicateWindow = 800ms;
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

} // namespace

PdaScanField::PdaScanField(engine::Messenger& messenger, std::function<void(const QString&)> onSubmit,
                           const QString& hint, QWidget* parent)
    : QWidget(parent)
    , m_messenger(messenger)
    , m_onSubmit(std::move(onSubmit))
    , m_clock([] { return std::chrono::steady_clock::now(); })
    , m_edit(new ScanLineEdit(this))
    , m_clear(new IconButton(u"close"_s, u"清除"_s, m_edit))
    , m_camera(new ErpButton(QString(), ErpButton::Variant::outlined, this))
    , m_focus(new ScanFocusKeeper(m_edit)) {
    m_edit->setObjectName(u"scanEdit"_s);
    m_edit->setAccessibleName(hint);
    m_edit->setPlaceholderText(hint);
    m_edit->setFixedHeight(kFieldHeight);
    m_edit->setFont(ErpText::font(17, 600));
    // Prediction, auto-capitals and a pinyin composition would rewrite what the scanner types.
    m_edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLatin);
    addLeadingIcon(m_edit, u"qr_code_scanner"_s, u"扫码"_s);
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

    connect(m_edit, &QLineEdit::returnPressed, this, [this] { submit(m_edit->text()); });
    // The screen's question is still open: the code is not taken, and the
    // alert tells the clerk to scan it again once it has been answered.
    connect(m_focus, &ScanFocusKeeper::codeTypedUnderSheet, this, [this] {
        if (m_feedback)
            m_feedback->error();
    });
    connect(m_edit, &QLineEdit::textChanged, this, &PdaScanField::textChanged);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_edit->clear();
        secureFocus();
    });
    connect(m_camera, &QPushButton::clicked, this, [this] { fireAndForget(scanWithCamera()); });
}

PdaScanField::~PdaScanField() {
    // The edit outlives this body; its last events must not reach a half-destroyed field.
    m_edit->removeEventFilter(this);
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
    if (m_feedback && m_clickOnAccept)
        m_feedback->success();
    const QPointer<PdaScanField> self(this);
    if (m_onSubmit)
        m_onSubmit(code);
    if (self)
        secureFocus();
}

void PdaScanField::secureFocus() {
    m_focus->secureFocus();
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
    if (watched == m_edit && event->type() == QEvent::Resize)
        placeClearButton();
    return QWidget::eventFilter(watched, event);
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

/*
 * Shows a short message floating near the bottom of a host widget, at most one at a time through
 * place(). Both public ways of showing one end in place(), which deletes the previous toast, then
 * builds, positions and raises the new one. The toast is a direct child of the host, and that
 * parent link is the only record of it: current() and clear() search the host's children. From
 * then on it runs itself, following host resizes through an event filter and removing itself when
 * its timer fires.
 */
#include "toolkit/toast.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/animations.h"
#include "toolkit/icon.h"
#include "toolkit/navigator.h"
#include "toolkit/text_label.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The gap to the host's sides and bottom, and the width a toast stops growing at.
constexpr int kEdge = 16;
constexpr int kMaxWidth = 600;
} // namespace

Toast* Toast::show(QWidget* host, ToastKind kind, const QString& message, int durationMs) {
    switch (kind) {
    case ToastKind::success:
        return place(host, Look::success, message, durationMs);
    case ToastKind::warning:
        return place(host, Look::warning, message, durationMs);
    case ToastKind::error:
        return place(host, Look::error, message, durationMs);
    }
    // Reached only for a value outside the enumerators; leaving out a default lets the compiler
    // warn when a new kind is not handled.
    return nullptr;
}

Toast* Toast::showMessage(QWidget* host, const QString& message, int durationMs) {
    return place(host, Look::message, message, durationMs);
}

Toast* Toast::current(const QWidget* host) {
    if (!host)
        return nullptr;
    // Direct children only, so a toast inside a nested host is not mistaken for this host's own.
    const auto toasts = host->findChildren<Toast*>(QString(), Qt::FindDirectChildrenOnly);
    return toasts.isEmpty() ? nullptr : toasts.last();
}

void Toast::clear(const QWidget* host) {
    if (!host)
        return;
    // Deletes at once, without a fade, so pointers to these toasts dangle afterwards.
    qDeleteAll(host->findChildren<Toast*>(QString(), Qt::FindDirectChildrenOnly));
}

// The returned toast belongs to the host and deletes itself later, so a caller that keeps the
// pointer needs to guard it, for example with QPointer.
Toast* Toast::place(QWidget* host, Look look, const QString& message, int durationMs) {
    if (!host)
        return nullptr;
    // Replaced at once, not faded: two quick messages must never stand on top of each other.
    delete current(host);
    auto* toast = new Toast(host, look, message, durationMs);
    // Placed before it is shown, so it does not appear first at a default position.
    toast->reposition();
    // Qualified because the static Toast::show() hides QWidget::show().
    toast->QWidget::show();
    toast->raise();
    return toast;
}

Toast::Toast(QWidget* host, Look look, const QString& message, int durationMs)
    : QFrame(host)
    , m_message(message)
    , m_timer(new QTimer(this)) {
    const auto& theme = ErpThemeContext::theme();
    QColor fill;
    QString icon;
    switch (look) {
    case Look::success:
        fill = QColor::fromRgba(0xFF15803D);
        icon = u"check_circle"_s;
        break;
    case Look::warning:
        fill = QColor::fromRgba(0xFFB45309);
        icon = u"warning"_s;
        break;
    case Look::error:
        fill = QColor::fromRgba(0xFFC62828);
        icon = u"error"_s;
        break;
    case Look::message:
        // A plain message contrasts with the theme: a dark fill in the light theme, a light fill
        // otherwise, with the theme's surface colour as its text.
        fill = theme.brightness == ErpTheme::Brightness::light ? QColor::fromRgba(0xFF2B3036)
                                                               : QColor::fromRgba(0xFFE4E8ED);
        break;
    }
    const QColor text = look == Look::message ? theme.surface : QColor(Qt::white);

    // Must be set before the style sheet below, which is built from objectName().
    setObjectName(look == Look::message ? u"snackBar"_s : u"toast"_s);
    setAccessibleName(message);
    // Clicks pass through to whatever lies beneath the toast.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(ErpWidgetStyle::box(objectName(), fill, ErpRadius::control));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    // Plain messages have no icon, so their text starts at the left margin.
    if (!icon.isEmpty()) {
        auto* glyph = new IconLabel(icon, 18, text, this);
        glyph->setObjectName(u"toastIcon"_s);
        row->addWidget(glyph, 0, Qt::AlignTop);
    }
    auto* label = new TextLabel(message, this);
    label->setObjectName(u"toastMessage"_s);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ErpText::font(14, 400));
    setTextColor(label, text);
    row->addWidget(label, 1);

    // The host's resize events are how the toast learns that it has to move.
    host->installEventFilter(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &Toast::dismiss);
    // Counting starts at construction, so the fade-in is part of the duration.
    m_timer->start(durationMs);

    if (Animations::enabled()) {
        auto* effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", this);
        fade->setDuration(150);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // Once fully opaque, the effect is dropped so that the toast paints directly again.
        connect(fade, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void Toast::reposition() {
    auto* host = parentWidget();
    if (!host)
        return;
    int inset = 0;
    if (auto* navigator = qobject_cast<Navigator*>(host))
        inset = navigator->toastBottomInset();
    // A host 1000 wide gives min(968, 600) = 600 and a left edge of 200; a host 400 wide gives 368
    // and a left edge of 16.
    const int width = std::min(host->width() - 2 * kEdge, kMaxWidth);
    // The wrapped message gets taller as the toast gets narrower, so the height is asked for at
    // the final width.
    const int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    // The bottom edge stays fixed and a longer message grows upwards: in a host 700 high without
    // inset, a toast 44 high sits at 700 - 16 - 44 = 640.
    setGeometry((host->width() - width) / 2, host->height() - inset - kEdge - height, width, height);
}

bool Toast::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        reposition();
    // The event is only observed; the host still handles its own resize.
    return QFrame::eventFilter(watched, event);
}

void Toast::dismiss() {
    if (!Animations::enabled()) {
        // Deferred, because this runs inside the toast's own timer signal.
        deleteLater();
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(150);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // While fading out the toast is still a child of the host, so a new message can find and
    // delete it early; the animation is its child and goes with it.
    connect(fade, &QPropertyAnimation::finished, this, &QObject::deleteLater);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

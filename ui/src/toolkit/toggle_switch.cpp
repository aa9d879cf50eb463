/*
 * Paints a checkable button whose thumb glides between off and on. Clicks and setChecked() both
 * end in slideTo(), which moves m_position directly or through the animation. Each change requests
 * a repaint, and paintEvent() derives thumb place and track colour from m_position, not from
 * isChecked().
 */
#include "toolkit/toggle_switch.h"

#include "tokens/theme.h"
#include "toolkit/animations.h"

#include <QPainter>
#include <QVariantAnimation>

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
    , m_slide(new QVariantAnimation(this)) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_slide->setDuration(150);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_position = value.toReal();
        update();
    });
}

void ToggleSwitch::checkStateSet() {
    QAbstractButton::checkStateSet();
    slideTo(isChecked());
}

// Qt holds back checkStateSet() while a click toggles the button, so the click path needs its own
// slide.
void ToggleSwitch::nextCheckState() {
    QAbstractButton::nextCheckState();
    slideTo(isChecked());
}

void ToggleSwitch::slideTo(bool on) {
    const qreal target = on ? 1.0 : 0.0;
    // A slide still running would overwrite the position set below.
    m_slide->stop();
    if (!Animations::enabled() || !isVisible()) {
        m_position = target;
        update();
        return;
    }
    // Starting from the current position lets a reversal halfway, say at 0.4, turn back without a
    // jump.
    m_slide->setStartValue(m_position);
    m_slide->setEndValue(target);
    m_slide->start();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& theme = ErpThemeContext::theme();
    const QRectF track((width() - 52) / 2.0, (height() - 32) / 2.0, 52, 32);
    QColor fill = m_position > 0.5 ? theme.primary : ErpThemeContext::erp().borderStrong;
    if (!isEnabled())
        fill = withAlpha(fill, 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, 16, 16);
    const qreal diameter = 24;
    // Travel is 52 - 8 - 24 = 20, so the thumb's left edge runs from 4 to 24, leaving a 4 px gap
    // at either end.
    const qreal x = track.left() + 4 + m_position * (track.width() - 8 - diameter);
    painter.setBrush(QColor(Qt::white));
    painter.drawEllipse(QRectF(x, track.top() + 4, diameter, diameter));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(theme.primary, 0.5), 2));
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), 18, 18);
    }
}

/*
 * Paints a ring that either fills clockwise to a set value or turns endlessly. The setters store
 * their input and ask for a repaint, and paintEvent() picks the form by whether m_value is set. A
 * looping animation feeds m_phase, and syncAnimation() alone starts or stops it.
 */
#include "toolkit/circular_progress.h"

#include "tokens/theme.h"
#include "toolkit/animations.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

using namespace Qt::StringLiterals;

CircularProgress::CircularProgress(int diameter, qreal strokeWidth, QWidget* parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_stroke(strokeWidth)
    , m_spin(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(u"加载中"_s);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(1.0);
    m_spin->setDuration(1400);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_phase = v.toReal();
        update();
    });
}

void CircularProgress::setColor(const QColor& color) {
    m_color = color;
    update();
}

void CircularProgress::setTrackColor(const QColor& color) {
    m_track = color;
    update();
}

void CircularProgress::setDiameter(int diameter) {
    m_diameter = diameter;
    updateGeometry();
    update();
}

void CircularProgress::setStrokeWidth(qreal width) {
    m_stroke = width;
    update();
}

void CircularProgress::setValue(std::optional<qreal> value) {
    m_value = value;
    syncAnimation();
    update();
}

// The ring turns only while it is visible, has no value and animations are enabled, so a hidden
// ring asks for no repaints. Animations::enabled() is read just here, so switching it takes effect
// at the next show, hide or setValue().
void CircularProgress::syncAnimation() {
    const bool spin = isVisible() && !m_value && Animations::enabled();
    if (spin && m_spin->state() != QAbstractAnimation::Running)
        m_spin->start();
    else if (!spin)
        m_spin->stop();
}

void CircularProgress::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncAnimation();
}

void CircularProgress::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    syncAnimation();
}

void CircularProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    // Half the stroke falls outside the path, hence the inset: side 40 with stroke 4 gives a 36
    // wide ring at offset 2.
    const QRectF ring((width() - side) / 2 + m_stroke / 2, (height() - side) / 2 + m_stroke / 2,
                      side - m_stroke, side - m_stroke);
    if (m_track.isValid()) {
        painter.setPen(QPen(m_track, m_stroke));
        painter.drawEllipse(ring);
    }
    QPen pen(m_color.isValid() ? m_color : ErpThemeContext::theme().primary, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt angles are sixteenths of a degree, counter-clockwise from three o'clock.
    if (m_value) {
        const qreal value = std::clamp(*m_value, 0.0, 1.0);
        // A negative span runs clockwise: 0.25 gives -1440, a quarter turn from twelve o'clock.
        painter.drawArc(ring, 90 * 16, int(-value * 360 * 16));
    } else {
        // The arc grows from 90 to 270 degrees at mid-loop and shrinks back while its start makes
        // two clockwise turns. At phase 1 the start is -630 degrees, the same angle as 90 at phase
        // 0, so the loop restarts without a jump.
        const qreal sweep = 90 + 180 * (m_phase < 0.5 ? m_phase * 2 : 2 - m_phase * 2);
        const int start = int(90 - m_phase * 720) * 16;
        painter.drawArc(ring, start, int(-sweep * 16));
    }
}

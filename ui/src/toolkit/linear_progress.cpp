/*
 * Paints a track and, over its left part, a fill whose width follows the stored value. The setters
 * store their value and ask for a repaint; a new bar height also tells the layout, since the size
 * hints depend on it.
 */
#include "toolkit/linear_progress.h"

#include "tokens/theme.h"

#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

LinearProgress::LinearProgress(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(u"进度"_s);
}

void LinearProgress::setValue(qreal value) {
    m_value = std::clamp(value, 0.0, 1.0);
    // Rounded to whole percent: 0.756 is described as "76%".
    setAccessibleDescription(QString::number(qRound(m_value * 100)) + u'%');
    update();
}

void LinearProgress::setBarHeight(int height) {
    m_height = height;
    updateGeometry();
    update();
}

void LinearProgress::setColor(const QColor& color) {
    m_color = color;
    update();
}

void LinearProgress::setTrackColor(const QColor& color) {
    m_track = color;
    update();
}

void LinearProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF bar(0, (height() - m_height) / 2.0, width(), m_height);
    const qreal radius = m_height / 2.0;
    painter.setBrush(m_track.isValid() ? m_track : ErpThemeContext::erp().border);
    painter.drawRoundedRect(bar, radius, radius);
    if (m_value <= 0)
        return;
    QRectF fill = bar;
    // The fill is never narrower than the bar is high, so its round ends keep their shape: 1% of a
    // 120 by 6 bar would be 1.2 wide and is drawn 6 wide.
    fill.setWidth(std::max(bar.width() * m_value, qreal(m_height)));
    painter.setBrush(m_color.isValid() ? m_color : ErpThemeContext::theme().primary);
    painter.drawRoundedRect(fill, radius, radius);
}

/*
 * Draws a small coloured status pill and a pulsing placeholder for a table that is still loading.
 * The pill's text, accessible name and style are set together, whether its colour comes from a
 * status kind or directly from the caller. The placeholder turns a looping animation into a
 * brightness value that each repaint reads, and the animation runs only between show and hide.
 */
#include "components/data_display.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/animations.h"

#include <QPainter>
#include <QVariantAnimation>

#include <array>

using namespace Qt::StringLiterals;

ErpStatusBadge::ErpStatusBadge(const QString& label, ErpStatusKind kind, QWidget* parent)
    : ErpStatusBadge(Look{ErpText::micro().withSize(10).withWeight(600).font, 18, QMargins(6, 0, 6, 0), 0.28},
                     parent) {
    // The delegated constructor has already stored the look, which setBadge needs for outline and
    // padding.
    setObjectName(u"statusBadge"_s);
    setBadge(label, kind);
}

ErpStatusBadge::ErpStatusBadge(const Look& look, QWidget* parent)
    : TextLabel(parent)
    , m_look(look) {
    setFont(look.font);
    // A height of 0 or less leaves the height to the size hint.
    if (look.height > 0)
        setFixedHeight(look.height);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor ErpStatusBadge::colorOf(ErpStatusKind kind) {
    switch (kind) {
    case ErpStatusKind::neutral:
        return QColor::fromRgba(0xFF6B7480);
    case ErpStatusKind::pending:
        return QColor::fromRgba(0xFFB45309);
    case ErpStatusKind::info:
        return QColor::fromRgba(0xFF2563EB);
    case ErpStatusKind::success:
        return QColor::fromRgba(0xFF15803D);
    case ErpStatusKind::muted:
        return QColor::fromRgba(0xFF9AA3AF);
    }
    // Without a default case the compiler can warn about an unhandled kind; a value matching no
    // case gets the neutral grey.
    return QColor::fromRgba(0xFF6B7480);
}

void ErpStatusBadge::setBadge(const QString& label, ErpStatusKind kind) {
    m_kind = kind;
    setPill(label, colorOf(kind));
}

void ErpStatusBadge::setPill(const QString& label, const QColor& color) {
    // Calling this directly leaves m_kind at its previous value; only setBadge changes it.
    m_color = color;
    setText(label);
    setAccessibleName(label);
    setStyleSheet(ErpWidgetStyle::pill(color, m_look.outlineOpacity, m_look.padding));
}

ErpSkeleton::ErpSkeleton(int rows, int rowHeight, QWidget* parent)
    : QWidget(parent)
    , m_rows(rows)
    , m_rowHeight(rowHeight)
    , m_pulse(new QVariantAnimation(this)) {
    setObjectName(u"skeleton"_s);
    setAccessibleName(u"加载中"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 0 → 1 in 1200 ms and back in 1200 ms, forever.
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(2400);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal phase = value.toReal();
        // Folds the phase into a triangle: 0.25 gives 0.5, 0.5 gives 1, 0.75 gives 0.5 and 1 gives
        // 0, so the loop restarts without a jump.
        m_t = phase < 0.5 ? phase * 2 : 2 - phase * 2;
        update();
    });
}

qreal ErpSkeleton::barOpacity() const {
    // Runs from 0.35 to 0.70.
    return 0.35 + 0.35 * m_t;
}

bool ErpSkeleton::isPulsing() const {
    return m_pulse->state() == QAbstractAnimation::Running;
}

QSize ErpSkeleton::sizeHint() const {
    return {360, kHeaderHeight + m_rows * m_rowHeight};
}

void ErpSkeleton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The setting is read only on show; with animations off the bars are still drawn, just without
    // a pulse.
    if (Animations::enabled())
        m_pulse->start();
}

void ErpSkeleton::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Stopping spares repaints while hidden, and the next start begins again at phase 0.
    m_pulse->stop();
}

void ErpSkeleton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& erp = ErpThemeContext::erp();
    const QColor bar = withAlpha(erp.border, barOpacity());
    constexpr std::array<int, 4> shares{3, 2, 2, 1};
    constexpr std::array<int, 4> preferred{120, 80, 72, 48};
    constexpr int gap = 20;
    constexpr int inset = 12;
    // What remains after both insets and three gaps: a width of 360 leaves 276, giving shares of
    // 103, 69, 69 and 34.
    const int inner = width() - 2 * inset - 3 * gap;

    const auto drawBars = [&](int top, int height, bool header) {
        const int y = top + (height - 12) / 2;
        int x = inset;
        for (std::size_t i = 0; i < shares.size(); ++i) {
            // Header bars share the width 3:2:2:1; row bars keep their width when it fits.
            const int share = std::max(0, inner * shares[i] / 8);
            // At width 800 the first share is 268, so the header bar fills it while a row bar
            // stays at 120.
            const int w = header ? share : std::min(preferred[i], share);
            painter.setPen(Qt::NoPen);
            painter.setBrush(bar);
            painter.drawRoundedRect(QRectF(x, y, w, 12), 4, 4);
            // Advancing by the share, not the drawn width, keeps row bars aligned under their
            // header bars.
            x += share + gap;
        }
    };
    drawBars(0, kHeaderHeight, true);
    for (int row = 0; row < m_rows; ++row) {
        const int top = kHeaderHeight + row * m_rowHeight;
        // The pen is set again for each row because drawBars leaves it at NoPen.
        painter.setPen(QPen(erp.border, 1));
        // The half pixel centres the line on a pixel row, so antialiasing does not smear it over
        // two.
        painter.drawLine(QPointF(0, top + 0.5), QPointF(width(), top + 0.5));
        drawBars(top, m_rowHeight, false);
    }
}

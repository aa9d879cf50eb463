#include "toolkit/pull_to_refresh.h"

#include "tokens/theme.h"
#include "toolkit/app_bar.h"
#include "toolkit/circular_progress.h"
#include "toolkit/page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

PullToRefresh::PullToRefresh(QWidget* parent)
    : QWidget(parent)
    , m_area(new QScrollArea(this))
    , m_indicator(new QWidget(this))
    , m_ring(new CircularProgress(24, 2.5, m_indicator)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_area);
    m_area->setObjectName(u"refreshList"_s);
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    const auto& erp = ErpThemeContext::erp();
    m_indicator->setObjectName(u"refreshIndicator"_s);
    m_indicator->setAttribute(Qt::WA_StyledBackground);
    m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A round badge: the radius is half its side.
    m_indicator->setFixedSize(40, 40);
    m_indicator->setStyleSheet(
        ErpWidgetStyle::box(m_indicator->objectName(), erp.surfaceRaised, 20, erp.border));
    m_ring->move(8, 8);
    m_indicator->hide();

    // The app bar gets its shadow line while content is scrolled under it.
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (Page* page = Page::of(this))
            page->appBar()->setRaised(value > m_area->verticalScrollBar()->minimum());
    });

    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] {
        // Runs on by itself; the indicator reports when it ends.
        [[maybe_unused]] auto running = refresh();
    });
}

PullToRefresh::~PullToRefresh() {
    qApp->removeEventFilter(this);
}

void PullToRefresh::setContent(QWidget* content) {
    m_area->setWidget(content);
    // The scroll area paints its content opaque; the page behind is the background.
    content->setAutoFillBackground(false);
    m_indicator->raise();
}

QCoro::Task<void> PullToRefresh::refresh() {
    if (m_refreshing || !m_action)
        co_return;
    QPointer<PullToRefresh> self(this);
    m_refreshing = true;
    m_ring->setValue(std::nullopt);
    setPull(kThreshold);
    Q_EMIT refreshStarted();
    // A copy: the screen may replace the action, or go, while it runs, and a
    // coroutine lambda's captures live in the callable.
    const auto action = m_action;
    co_await action();
    if (!self)
        co_return;
    m_refreshing = false;
    setPull(0);
    Q_EMIT refreshFinished();
}

bool PullToRefresh::atTop() const {
    return m_area->verticalScrollBar()->value() <= m_area->verticalScrollBar()->minimum();
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
    // Presses land on whatever row is under the finger, so the whole list's
    // mouse traffic is watched, not just the viewport's.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !(widget == m_area->viewport() || m_area->viewport()->isAncestorOf(widget)))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_tracking = mouse->button() == Qt::LeftButton && atTop() && !m_refreshing;
        m_pulling = false;
        m_startY = mouse->globalPosition().y();
        return false;
    }
    case QEvent::MouseMove: {
        if (!m_tracking)
            return false;
        const qreal dy = static_cast<QMouseEvent*>(event)->globalPosition().y() - m_startY;
        if (!m_pulling && dy > 10)
            m_pulling = true;
        if (!m_pulling)
            return false;
        m_ring->setValue(std::clamp(dy * 0.5 / kThreshold, 0.0, 1.0) * 0.8);
        setPull(std::max(0.0, dy * 0.5));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_tracking)
            return false;
        m_tracking = false;
        if (!m_pulling)
            return false;
        m_pulling = false;
        // The press started on a row: it must not turn into a tap on it.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setDown(false);
        if (m_pull >= kThreshold) {
            // Runs on by itself; the indicator reports when it ends.
            [[maybe_unused]] auto running = refresh();
        } else {
            setPull(0);
        }
        return true;
    }
    default:
        return false;
    }
}

void PullToRefresh::setPull(qreal pull) {
    m_pull = pull;
    m_indicator->setVisible(pull > 0 || m_refreshing);
    placeIndicator();
}

void PullToRefresh::placeIndicator() {
    const qreal travel = std::min(m_pull, qreal(kThreshold + 24));
    m_indicator->move((width() - m_indicator->width()) / 2, int(travel) - m_indicator->height() + 8);
    m_indicator->raise();
}

void PullToRefresh::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeIndicator();
}

void PullToRefresh::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    qApp->installEventFilter(this);
}

void PullToRefresh::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    qApp->removeEventFilter(this);
    m_tracking = false;
}

/*
 * Lets a scroll area be dragged sideways by touch and turns vertical wheel movement into
 * horizontal scrolling through an event filter on its viewport.
 */
#include "toolkit/sideways_scroll.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QWheelEvent>

namespace {

class WheelToSideways : public QObject {
public:
    // The area is also the parent, so the filter is deleted along with it.
    explicit WheelToSideways(QScrollArea* area)
        : QObject(area)
        , m_area(area) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel)
            return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // A horizontal wheel or touchpad already scrolls the right way.
        if (delta.y() == 0 || std::abs(delta.x()) >= std::abs(delta.y()))
            return false;
        QScrollBar* bar = m_area->horizontalScrollBar();
        // Everything fits, so the wheel event goes on unhandled by this filter.
        if (bar->maximum() <= bar->minimum())
            return false;
        // With a single step of 20, a notch of 120 moves 120 * 20 / 40 = 60 pixels; wheel up
        // lowers the value.
        bar->setValue(bar->value() - delta.y() * bar->singleStep() / 40);
        return true;
    }

private:
    QScrollArea* m_area;
};

} // namespace

void enableSidewaysScrolling(QScrollArea* area) {
    QScroller::grabGesture(area->viewport(), QScroller::TouchGesture);
    area->viewport()->installEventFilter(new WheelToSideways(area));
}

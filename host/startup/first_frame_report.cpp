#include "first_frame_report.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

void FirstFrameReport::installIfAsked(QWidget* root, Watch watch) {
    const QByteArray asked = qgetenv("TALLYPORT_REPORT_FIRST_FRAME");
    if (asked.isEmpty())
        return;
    // Lives with the root; it removes its filter once it has reported.
    qApp->installEventFilter(new FirstFrameReport(root, watch, asked == "quit"));
}

FirstFrameReport::FirstFrameReport(QWidget* root, Watch watch, bool quitAfter)
    : QObject(root)
    , m_root(root)
    , m_watch(watch)
    , m_quitAfter(quitAfter) {}

bool FirstFrameReport::isContent(QObject* watched) const {
    if (!watched->isWidgetType())
        return false;
    if (watched == m_root)
        return m_watch == Watch::rootAndChildren;
    return m_root->isAncestorOf(static_cast<QWidget*>(watched));
}

bool FirstFrameReport::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !m_seen && isContent(watched)) {
        m_seen = true;
        // The paint event is one widget of the frame; the frame is on screen
        // once the whole backing store has been flushed, which ends this pass
        // of the event loop.
        QTimer::singleShot(0, this, &FirstFrameReport::report);
    }
    return QObject::eventFilter(watched, event);
}

void FirstFrameReport::report() {
    qApp->removeEventFilter(this);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("first-frame %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stdout);
    if (m_quitAfter)
        QCoreApplication::quit();
}

/*
 * Holds one action behind a single-shot timer; each run() replaces the action and restarts the
 * wait.
 */
#include "components/feedback_utils.h"

#include <QTimer>

ErpDebouncer::ErpDebouncer(std::chrono::milliseconds delay)
    : m_delay(delay)
    , m_timer(std::make_unique<QTimer>()) {
    m_timer->setSingleShot(true);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] {
        // Taken out first: the action may well start the next round.
        auto action = std::move(m_action);
        // A moved-from std::function has an unspecified state, so it is emptied explicitly before
        // the action runs.
        m_action = nullptr;
        if (action)
            action();
    });
}

ErpDebouncer::~ErpDebouncer() {
    cancel();
}

void ErpDebouncer::run(std::function<void()> action) {
    m_timer->stop();
    m_action = std::move(action);
    m_timer->start(m_delay);
}

void ErpDebouncer::cancel() {
    m_timer->stop();
    m_action = nullptr;
}

bool ErpDebouncer::isPending() const {
    return m_timer->isActive();
}

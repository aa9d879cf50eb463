#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

// Runs only the last of a burst of calls, once the calls have paused (search
// boxes: one request per pause in typing, not one per key).
class ErpDebouncer {
public:
    static constexpr std::chrono::milliseconds kDelay{300};

    explicit ErpDebouncer(std::chrono::milliseconds delay = kDelay);
    ~ErpDebouncer();
    ErpDebouncer(const ErpDebouncer&) = delete;
    ErpDebouncer& operator=(const ErpDebouncer&) = delete;

    // Cancels the pending action, if any, and runs this one after the delay.
    void run(std::function<void()> action);
    // Cancels and forgets the pending action.
    void cancel();
    bool isPending() const;
    std::chrono::milliseconds delay() const { return m_delay; }

private:
    std::chrono::milliseconds m_delay;
    std::unique_ptr<QTimer> m_timer;
    std::function<void()> m_action;
};

#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace testsupport {

namespace detail {
template <typename T> QCoro::Task<void> drive(QCoro::Task<T> task, std::optional<T>* out, bool* done) {
    out->emplace(co_await std::move(task));
    *done = true;
}

inline QCoro::Task<void> driveVoid(QCoro::Task<void> task, bool* done) {
    co_await std::move(task);
    *done = true;
}

inline void spinUntil(const bool& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done) {
        if (clock.elapsed() > timeoutMs)
            qFatal("awaitTask: the task did not finish within %d ms", timeoutMs);
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}
} // namespace detail

// Runs a coroutine to completion on the test's event loop and returns its
// result. A task that hangs ends the test program with a message.
template <typename T> T awaitTask(QCoro::Task<T> task, int timeoutMs = 20000) {
    std::optional<T> result;
    bool done = false;
    auto driver = detail::drive(std::move(task), &result, &done);
    detail::spinUntil(done, timeoutMs);
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<void> task, int timeoutMs = 20000) {
    bool done = false;
    auto driver = detail::driveVoid(std::move(task), &done);
    detail::spinUntil(done, timeoutMs);
}

} // namespace testsupport

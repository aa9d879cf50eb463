#pragma once

#include <QCoroTask>

// Starts a coroutine without waiting for it. The task runs on and frees itself
// when it ends; use this only where nobody needs the outcome.
template <typename T> void fireAndForget(QCoro::Task<T>&& task) {
    [](QCoro::Task<T> running) -> QCoro::Task<void> {
        co_await std::move(running);
    }(std::move(task));
}

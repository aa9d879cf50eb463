#pragma once

#include "util/logging.h"

#include <QCoroTask>

#include <exception>
#include <typeinfo>

// Starts a coroutine without waiting for it. The task runs on and frees itself
// when it ends; use this only where nobody needs the outcome. What it throws
// has nobody to go to: it is logged instead of vanishing with the task.
template <typename T> void fireAndForget(QCoro::Task<T>&& task) {
    [](QCoro::Task<T> running) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (const std::exception& error) {
            qCWarning(lcUi) << "a task started without waiting for it failed:" << typeid(error).name()
                            << error.what();
        } catch (...) {
            qCWarning(lcUi) << "a task started without waiting for it failed with an unknown exception";
        }
    }(std::move(task));
}

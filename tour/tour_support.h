#pragma once

#include <QDir>
#include <QString>

#include <QCoroTask>
#include <QEventLoop>

#include <functional>
#include <optional>

#include <QWidget>

namespace tour {

// Runs the event loop until `condition` holds or `timeoutMs` passes; tells which.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 15000);

// Lets layouts, paints and short animations settle, then saves `widget` as
// `<out>/<name>.png` and says so on stdout.
bool shoot(QWidget& widget, const QDir& out, const QString& name);

// The first visible descendant of `root` with that object name.
template <typename T = QWidget> T* visibleChild(const QWidget& root, const QString& name) {
    const auto found = root.findChildren<T*>(name);
    for (T* widget : found)
        if (widget->isVisible())
            return widget;
    return nullptr;
}

// Says what went wrong on stderr; false, for `return fail(...)`.
bool fail(const char* what);

// Waits until the visible label of that name reads `text`.
bool waitForText(QWidget& root, const QString& name, const QString& text);

// Runs the event loop until `task` ends and gives its result.
template <typename T> T runTask(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> result;
    auto wrapper = [](QCoro::Task<T> running, std::optional<T>* out,
                      QEventLoop* waiting) -> QCoro::Task<void> {
        *out = co_await std::move(running);
        waiting->quit();
    };
    auto running = wrapper(std::move(task), &result, &loop);
    if (!result)
        loop.exec();
    return *std::move(result);
}

} // namespace tour

#pragma once

#include "api/api_exception.h"
#include "api/api_result.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class ScreenHost;

class ActionRunner;

// One running user action of a screen, alive for the length of the coroutine
// that started it. It answers after each wait whether the screen is still
// there to be touched, and frees its runner for the next tap when it ends.
class ScreenAction {
public:
    ScreenAction(ScreenAction&& other) noexcept;
    ScreenAction& operator=(ScreenAction&&) = delete;
    ScreenAction(const ScreenAction&) = delete;
    ~ScreenAction();

    // The screen's state still exists and its page is still on the stack:
    // test it after every co_await before touching anything.
    bool shown() const;
    // The answer succeeded and the screen is still shown. A failure is said
    // as an error toast (when the screen is still shown) with the one failure
    // text rule of the screens: ApiException::displayText().
    template <typename T> bool succeeded(const ApiResult<T>& answer) {
        if (answer.isFailure()) {
            fail(*answer.error());
            return false;
        }
        return shown();
    }
    // Says a failure, unless the screen is gone.
    void fail(const ApiException& error) const;
    // Ends the action now instead of at the end of the coroutine, so the page
    // draws the runner as free while the coroutine still finishes up.
    void finish();

private:
    friend class ActionRunner;
    explicit ScreenAction(ActionRunner& runner);

    QPointer<QObject> m_owner;
    ActionRunner* m_runner;
};

// The busy flag of one kind of user action on a screen (saving, submitting,
// loading …): a second tap while one runs is ignored. A state holds one
// runner per action that must not overlap itself.
//
//     std::optional<ScreenAction> action = m_saving.start();
//     if (!action)
//         co_return;                       // already saving
//     ApiResult<Json> saved = co_await m_api.save(...);
//     if (!action->succeeded(saved))
//         co_return;                       // said, or the screen is gone
//
// `owner` is the state the runner belongs to (and outlives nothing of);
// `changed` is called whenever busy() changes, to redraw.
class ActionRunner {
public:
    ActionRunner(QObject& owner, ScreenHost& host, std::function<void()> changed = {});
    ActionRunner(const ActionRunner&) = delete;
    ActionRunner& operator=(const ActionRunner&) = delete;

    bool busy() const { return m_busy; }
    // Nothing while an action of this runner runs.
    std::optional<ScreenAction> start();

private:
    friend class ScreenAction;
    void setBusy(bool busy);

    QObject& m_owner;
    ScreenHost& m_host;
    std::function<void()> m_changed;
    bool m_busy = false;
};

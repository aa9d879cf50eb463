#pragma once

#include "api/api_exception.h"
#include "api/api_result.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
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
    // The same for a failure that comes as text (a store's or the session's message).
    void fail(const QString& message) const;
    // Frees the runner now instead of at the end of the coroutine, so the page
    // draws the screen as ready (fields enabled, focus possible) while the
    // coroutine still says what happened. shown() and fail() keep working.
    void finish();

private:
    friend class ActionRunner;
    struct Link;
    ScreenAction(std::shared_ptr<Link> link, QObject& owner);
    ActionRunner* runner() const;

    std::shared_ptr<Link> m_link;
    QPointer<QObject> m_owner;
    bool m_holding = true;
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
// `owner` is the state the runner belongs to; `changed` is called whenever
// busy() changes, to redraw. An action outliving its runner (the state was
// deleted during a wait) touches nothing of it.
class ActionRunner {
public:
    ActionRunner(QObject& owner, ScreenHost& host, std::function<void()> changed = {});
    ActionRunner(const ActionRunner&) = delete;
    ActionRunner& operator=(const ActionRunner&) = delete;
    ~ActionRunner();

    bool busy() const { return m_busy; }
    // Nothing while an action of this runner runs.
    std::optional<ScreenAction> start();

private:
    friend class ScreenAction;
    void setBusy(bool busy);

    QObject& m_owner;
    ScreenHost& m_host;
    std::function<void()> m_changed;
    // Shared with the running action, which learns through it that the runner is gone.
    std::shared_ptr<ScreenAction::Link> m_link;
    bool m_busy = false;
};

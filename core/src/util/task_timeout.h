#pragma once

#include "util/fire_and_forget.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace detail {
// Wakes the waiting side of withTimeout: either the task ended or time ran out.
class TaskRace : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void settled();
};

template <typename T> struct RaceState {
    std::optional<T> result;
    bool done = false;
    QPointer<TaskRace> race;
};

template <typename T> QCoro::Task<void> settleRace(QCoro::Task<T> task, std::shared_ptr<RaceState<T>> state) {
    T value = co_await std::move(task);
    state->result.emplace(std::move(value));
    state->done = true;
    if (state->race)
        Q_EMIT state->race->settled();
}
} // namespace detail

// Waits for `task` at most `limit`. Gives nothing when time ran out first; the
// task itself runs on in the background and its late result is dropped.
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto state = std::make_shared<detail::RaceState<T>>();
    // Deleted later, not here: we may be resumed from inside its own signal.
    auto* race = new detail::TaskRace;
    state->race = race;
    fireAndForget(detail::settleRace(std::move(task), state));
    if (!state->done) {
        QTimer::singleShot(limit, race, [race] { Q_EMIT race->settled(); });
        co_await qCoro(race, &detail::TaskRace::settled);
    }
    race->deleteLater();
    co_return state->done ? std::move(state->result) : std::nullopt;
}

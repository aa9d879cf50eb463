#include "screens/common/action_runner.h"

#include "toolkit/screen_host.h"

ScreenAction::ScreenAction(ActionRunner& runner)
    : m_owner(&runner.m_owner)
    , m_runner(&runner) {}

ScreenAction::ScreenAction(ScreenAction&& other) noexcept
    : m_owner(std::move(other.m_owner))
    , m_runner(std::exchange(other.m_runner, nullptr)) {}

ScreenAction::~ScreenAction() {
    finish();
}

bool ScreenAction::shown() const {
    // The runner and the host belong to the owner's page: touch them only
    // while the owner lives.
    return m_owner && m_runner && m_runner->m_host.isShown();
}

void ScreenAction::fail(const ApiException& error) const {
    if (shown())
        m_runner->m_host.toast(ToastKind::Error, error.displayText());
}

void ScreenAction::finish() {
    if (m_owner && m_runner)
        m_runner->setBusy(false);
    m_runner = nullptr;
}

ActionRunner::ActionRunner(QObject& owner, ScreenHost& host, std::function<void()> changed)
    : m_owner(owner)
    , m_host(host)
    , m_changed(std::move(changed)) {}

std::optional<ScreenAction> ActionRunner::start() {
    if (m_busy)
        return std::nullopt;
    setBusy(true);
    return ScreenAction(*this);
}

void ActionRunner::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (m_changed)
        m_changed();
}

#include "screens/common/action_runner.h"

#include "toolkit/screen_host.h"

#include <utility>

struct ScreenAction::Link {
    ActionRunner* runner = nullptr; // cleared when the runner goes
};

ScreenAction::ScreenAction(std::shared_ptr<Link> link, QObject& owner)
    : m_link(std::move(link))
    , m_owner(&owner) {}

ScreenAction::ScreenAction(ScreenAction&& other) noexcept
    : m_link(std::move(other.m_link))
    , m_owner(std::move(other.m_owner))
    , m_holding(std::exchange(other.m_holding, false)) {}

ScreenAction::~ScreenAction() {
    finish();
}

ActionRunner* ScreenAction::runner() const {
    // A runner is a member of its owner: it is gone once the owner is, and a
    // runner destroyed first (the owner's members go before the owner's
    // QPointers clear) has said so through the link.
    return m_owner && m_link ? m_link->runner : nullptr;
}

bool ScreenAction::shown() const {
    const ActionRunner* r = runner();
    return r && r->m_host.isShown();
}

void ScreenAction::fail(const ApiException& error) const {
    fail(error.displayText());
}

void ScreenAction::fail(const QString& message) const {
    if (shown())
        runner()->m_host.toast(ToastKind::error, message);
}

void ScreenAction::finish() {
    if (!std::exchange(m_holding, false))
        return;
    if (ActionRunner* r = runner())
        r->setBusy(false);
}

ActionRunner::ActionRunner(QObject& owner, ScreenHost& host, std::function<void()> changed)
    : m_owner(owner)
    , m_host(host)
    , m_changed(std::move(changed))
    , m_link(std::make_shared<ScreenAction::Link>(ScreenAction::Link{this})) {}

ActionRunner::~ActionRunner() {
    m_link->runner = nullptr;
}

std::optional<ScreenAction> ActionRunner::start() {
    if (m_busy)
        return std::nullopt;
    setBusy(true);
    return ScreenAction(m_link, m_owner);
}

void ActionRunner::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (m_changed)
        m_changed();
}

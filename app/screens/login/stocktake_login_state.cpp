#include "screens/login/stocktake_login_state.h"

#include "state/session.h"
#include "toolkit/screen_host.h"

using namespace Qt::StringLiterals;

StocktakeLoginScreenState::StocktakeLoginScreenState(ErpSession& session, ScreenHost& host, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_host(host)
    , m_signingIn(*this, host, [this] { Q_EMIT changed(); }) {
    connect(&m_session, &ErpSession::changed, this, &StocktakeLoginScreenState::changed);
}

bool StocktakeLoginScreenState::busy() const {
    return m_signingIn.busy() || m_session.busy();
}

void StocktakeLoginScreenState::toggleObscure() {
    m_obscure = !m_obscure;
    Q_EMIT changed();
}

QCoro::Task<void> StocktakeLoginScreenState::submit(QString account, QString password) {
    // A second Enter of a scanner, already on its way when the fields were
    // disabled, must not sign in twice.
    if (busy())
        co_return;
    const QString trimmed = account.trimmed();
    if (trimmed.isEmpty()) {
        m_host.toast(ToastKind::error, u"请输入账号"_s);
        Q_EMIT needsInput(Field::account);
        co_return;
    }
    if (password.isEmpty()) {
        m_host.toast(ToastKind::error, u"请输入密码"_s);
        Q_EMIT needsInput(Field::password);
        co_return;
    }
    std::optional<ScreenAction> action = m_signingIn.start();
    if (!action)
        co_return;
    ErpSession& session = m_session;
    const bool ok = co_await session.login(trimmed, password);
    // On success the root has already put the signed-in side in our place.
    if (ok || !action->shown())
        co_return;
    // The fields are enabled again before the refusal is said, so the
    // password can take the focus.
    action->finish();
    const QString message = session.error().value_or(QString());
    action->fail(message.isEmpty() ? u"登录失败"_s : message);
    // The password is the likely mistake.
    Q_EMIT needsInput(Field::password);
}

#include "main/app_runtime.h"

#include "api/api_client.h"
#include "main/stocktake_app.h"
#include "platform/preferences.h"
#include "state/session.h"
#include "tokens/theme.h"

#include <engine/app_context.h>

#include <QLayout>
#include <QWidget>

AppRuntime::AppRuntime(engine::AppContext& context)
    : QObject(context.rootView())
    , m_context(context) {}

AppRuntime::~AppRuntime() {
    // Each goes before what it borrows: the screens, the session (which holds
    // the client and the preferences), the client, then the preferences.
    delete m_root.data();
    delete m_session;
    delete m_api;
    m_prefs.reset();
}

QCoro::Task<void> AppRuntime::start() {
    QPointer self(this);
    ErpThemeContext::install(ErpTheme::light());
    std::unique_ptr<platform::Preferences> prefs =
        co_await platform::Preferences::load(m_context.messenger());
    if (!self)
        co_return;
    m_prefs = std::move(prefs);
    // The build's address until the preference erp_api_base_url overrides it.
    m_api = new ErpApiClient(QStringLiteral(TALLYPORT_DEFAULT_API_BASE_URL), this);
    m_session = new ErpSession(*m_api, *m_prefs, this);
    co_await m_session->restore();
    if (!self)
        co_return;
    m_root = new StocktakeApp(*m_api, *m_session, *m_prefs, m_context.messenger());
    m_context.rootView()->layout()->addWidget(m_root);
    Q_EMIT rootShown();
}

StocktakeApp* AppRuntime::root() const {
    return m_root.data();
}

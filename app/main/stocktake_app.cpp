#include "main/stocktake_app.h"

#include "main/stocktake_app_state.h"
#include "scan/scan_feedback.h"
#include "screens/pda_home_screen.h"
#include "screens/stocktake_login.h"
#include "state/session.h"
#include "toolkit/navigator.h"
#include "toolkit/toast.h"
#include "util/fire_and_forget.h"

#include <QVBoxLayout>

StocktakeApp::StocktakeApp(ErpApiClient& api, ErpSession& session, engine::Messenger& messenger,
                           QWidget* parent)
    : QWidget(parent)
    , m_state(new StocktakeAppState(api, messenger, this))
    , m_feedback(std::make_unique<SystemScanFeedback>()) {
    m_scope.emplace(AppScope{api, session, messenger, m_state->stocktake(), m_state->offlineQueue(),
                             m_state->printer(), *m_feedback});
    m_navigator = new Navigator(this);
    setObjectName(QStringLiteral("stocktakeApp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);
    // Runs beside the first screen; the counters show as soon as they are read.
    fireAndForget(m_state->start());
    connect(&session, &ErpSession::changed, this, &StocktakeApp::gate);
    gate();
}

StocktakeApp::~StocktakeApp() {
    // The screens borrow the stores: they go first.
    delete m_navigator;
    delete m_state;
    m_feedback.reset();
}

void StocktakeApp::gate() {
    const bool signedIn = m_scope->session.isLoggedIn();
    if (m_gated && signedIn == m_showingSignedIn)
        return;
    m_gated = true;
    m_showingSignedIn = signedIn;
    // A refusal from an earlier try must not follow the clerk onto the home screen.
    Toast::clear(m_navigator);
    if (signedIn)
        m_navigator->setRoot(std::make_unique<PdaHomeScreen>(*m_scope));
    else
        m_navigator->setRoot(std::make_unique<StocktakeLoginScreen>(*m_scope));
}

#include "main/stocktake_app.h"

#include "screens/signed_in_placeholder.h"
#include "screens/stocktake_login.h"
#include "state/session.h"
#include "toolkit/navigator.h"
#include "toolkit/toast.h"

#include <QVBoxLayout>

StocktakeApp::StocktakeApp(AppScope scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_navigator(new Navigator(this)) {
    setObjectName(QStringLiteral("stocktakeApp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);
    connect(&m_scope.session, &ErpSession::changed, this, &StocktakeApp::gate);
    gate();
}

void StocktakeApp::gate() {
    const bool signedIn = m_scope.session.isLoggedIn();
    if (m_gated && signedIn == m_showingSignedIn)
        return;
    m_gated = true;
    m_showingSignedIn = signedIn;
    // A refusal from an earlier try must not follow the clerk onto the home screen.
    Toast::clear(m_navigator);
    if (signedIn)
        m_navigator->setRoot(std::make_unique<SignedInPlaceholder>(m_scope));
    else
        m_navigator->setRoot(std::make_unique<StocktakeLoginScreen>(m_scope));
}

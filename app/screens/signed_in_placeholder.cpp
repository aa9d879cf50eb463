/*
 * Shows the signed-in user, the store and the enterprise on a plain page, with a sign-out button
 * in its actions. The constructor builds the widgets once; after that the session's changed signal
 * runs render(), which reads the session afresh, so the page keeps no copy that could go stale.
 */
#include "screens/signed_in_placeholder.h"

#include "state/session.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/icon_button.h"
#include "util/fire_and_forget.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SignedInPlaceholder::SignedInPlaceholder(AppScope scope, QWidget* parent)
    : Page(parent)
    , m_scope(scope) {
    setObjectName(u"signedInPage"_s);
    setTitle(u"库房作业"_s);
    IconButton* signOut = addAction(u"logout"_s, u"退出登录"_s, u"signOutButton"_s);
    connect(signOut, &QAbstractButton::clicked, this, [this] { fireAndForget(m_scope.session.signOut()); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 32, 24, 32);
    m_who = new QLabel;
    m_who->setObjectName(u"signedInSummary"_s);
    m_who->setWordWrap(true);
    m_who->setAlignment(Qt::AlignCenter);
    ErpText::titleMedium().applyTo(m_who);
    column->addWidget(m_who);
    column->addStretch(1);
    setBody(body);

    connect(&m_scope.session, &ErpSession::changed, this, &SignedInPlaceholder::render);
    // The signal only reports later changes, so the first texts are filled in here, once m_who
    // exists.
    render();
}

void SignedInPlaceholder::render() {
    const ErpSession& session = m_scope.session;
    // Without a user or a store the name is left empty; with neither, the label shows just " · ".
    const QString user = session.user() ? session.user()->name : QString();
    const QString store = session.currentStore() ? session.currentStore()->name : QString();
    setSubtitle(session.enterpriseName().value_or(QString()));
    m_who->setText(u"%1 · %2"_s.arg(user, store));
}

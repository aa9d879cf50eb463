#pragma once

#include "screens/common/action_runner.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

class ErpSession;
class ScreenHost;

// The login screen's behaviour: the password's visibility and submitting.
// Success needs no navigation: the root follows the session.
class StocktakeLoginScreenState : public QObject {
    Q_OBJECT
public:
    enum class Field { account, password };

    StocktakeLoginScreenState(ErpSession& session, ScreenHost& host, QObject* parent = nullptr);

    bool obscure() const { return m_obscure; }
    void toggleObscure();
    // Fields and button are disabled while the session signs in.
    bool busy() const;

    // The account is trimmed; the password is sent as typed. A submit while
    // one runs is ignored.
    QCoro::Task<void> submit(QString account, QString password);

Q_SIGNALS:
    void changed();
    // The field the clerk has to type or scan into next, after a refusal.
    void needsInput(StocktakeLoginScreenState::Field field);

private:
    ErpSession& m_session;
    ScreenHost& m_host;
    ActionRunner m_signingIn;
    bool m_obscure = true;
};

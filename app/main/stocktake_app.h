#pragma once

#include "main/app_scope.h"

#include <QWidget>

class Navigator;

// The application root: the navigation stack whose bottom page is the gate's
// choice, the login screen or the signed-in side, following the session.
class StocktakeApp : public QWidget {
    Q_OBJECT
public:
    StocktakeApp(AppScope scope, QWidget* parent = nullptr);

    Navigator* navigator() const { return m_navigator; }
    const AppScope& scope() const { return m_scope; }

private:
    // _Gate: switches the bottom page when the signed-in state flips, with no
    // navigation call from the screens themselves.
    void gate();

    AppScope m_scope;
    Navigator* m_navigator;
    bool m_showingSignedIn = false;
    bool m_gated = false;
};

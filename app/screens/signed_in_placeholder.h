#pragma once

#include "main/app_scope.h"
#include "toolkit/page.h"

// The signed-in side until the home screen is built: who is signed in, where,
// and a way to sign out.
class SignedInPlaceholder : public Page {
    Q_OBJECT
public:
    explicit SignedInPlaceholder(AppScope scope, QWidget* parent = nullptr);

private:
    void render();

    AppScope m_scope;
    class QLabel* m_who = nullptr;
};

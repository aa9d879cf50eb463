/*
 * Declares the sign-in page, which holds its login state and keeps pointers to the form widgets
 * that later updates change.
 */
#pragma once

#include "main/app_scope.h"
#include "toolkit/page.h"

class ErpButton;
class QAction;
class QLineEdit;
class StocktakeLoginScreenState;

// The first screen whenever the terminal is signed out.
class StocktakeLoginScreen : public Page {
    Q_OBJECT
public:
    explicit StocktakeLoginScreen(AppScope scope, QWidget* parent = nullptr);

    StocktakeLoginScreenState& state() const { return *m_state; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildForm();
    void render();
    void submit();

    StocktakeLoginScreenState* m_state;
    // These four are null until buildForm() has run; render() uses them unchecked.
    QLineEdit* m_account = nullptr;
    QLineEdit* m_password = nullptr;
    QAction* m_eye = nullptr;
    ErpButton* m_submit = nullptr;
};

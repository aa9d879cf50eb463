#pragma once

#include "main/app_scope.h"
#include "screens/replenish/replenish_screen_state.h"
#include "toolkit/page.h"

class PdaEmptyState;
class PdaPrimaryButton;
class PdaScanField;
class QVBoxLayout;
class TextLabel;

// "补货申请": the scan field, the lines with their suggestions and requested
// quantities, and the button that sends them; the list icon opens the
// requests sent before.
class ReplenishScreen : public Page {
    Q_OBJECT
public:
    explicit ReplenishScreen(const AppScope& scope, QWidget* parent = nullptr);

    ReplenishScreenState& state() const { return *m_state; }
    PdaScanField& scanField() const { return *m_scan; }
    PdaPrimaryButton& submitButton() const { return *m_submit; }

private:
    QWidget* buildScanPanel(const AppScope& scope);
    void render();
    void renderLines();

    ReplenishScreenState* m_state;
    PdaScanField* m_scan = nullptr;
    TextLabel* m_scanMessage = nullptr;
    PdaEmptyState* m_noLines = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    PdaPrimaryButton* m_submit = nullptr;
};

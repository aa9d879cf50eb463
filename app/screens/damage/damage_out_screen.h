#pragma once

#include "main/app_scope.h"
#include "screens/damage/damage_out_screen_state.h"
#include "toolkit/page.h"

#include <QList>

class Card;
class ChoiceChip;
class IconLabel;
class PdaEmptyState;
class PdaPrimaryButton;
class PdaScanField;
class QLineEdit;
class QVBoxLayout;
class TextLabel;

// "报损 / 其他出入库": the type chips, the scan field, the reason, the lines
// entered and the button that submits them; the history icon opens the
// recent adjustments.
class DamageOutScreen : public Page {
    Q_OBJECT
public:
    explicit DamageOutScreen(const AppScope& scope, QWidget* parent = nullptr);

    DamageOutScreenState& state() const { return *m_state; }
    PdaScanField& scanField() const { return *m_scan; }
    QLineEdit& reasonField() const { return *m_reason; }
    PdaPrimaryButton& submitButton() const { return *m_submit; }

private:
    QWidget* buildHeader();
    QWidget* buildScanArea(const AppScope& scope);
    void render();
    void renderLines();

    DamageOutScreenState* m_state;
    Card* m_header = nullptr;
    IconLabel* m_directionIcon = nullptr;
    TextLabel* m_directionText = nullptr;
    QList<ChoiceChip*> m_chips;
    PdaScanField* m_scan = nullptr;
    TextLabel* m_scanMessage = nullptr;
    TextLabel* m_reasonLabel = nullptr;
    QLineEdit* m_reason = nullptr;
    PdaEmptyState* m_noLines = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    PdaPrimaryButton* m_submit = nullptr;
};

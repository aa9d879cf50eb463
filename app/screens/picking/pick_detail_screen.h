/*
 * Declares the page for one pick order: it points to a state object, which holds the order's data,
 * and to the widgets that show it. The public accessors hand out those same objects without a null
 * check, so they are useful only once the constructor has set them. The private builders and
 * render methods divide the work into constructing the widgets and refreshing them from the state.
 */
#pragma once

#include "main/app_scope.h"
#include "screens/picking/pick_detail_screen_state.h"
#include "toolkit/page.h"

#include <vector>

class CircularProgress;
class IconLabel;
class PdaPrimaryButton;
class PdaScanField;
class PdaSecondaryButton;
class PickLineCard;
class QFrame;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// One pick order to check and complete: the scan panel with the last scan's
// result, one card per line, and "保存" / "完成拣货" while the order can be
// changed.
class PickDetailScreen : public Page {
    Q_OBJECT
public:
    PickDetailScreen(const AppScope& scope, qint64 pickId, QWidget* parent = nullptr);
    ~PickDetailScreen() override;

    PickDetailScreenState& state() const { return *m_state; }
    PdaScanField* scanField() const { return m_scan; }
    QWidget* scanPanel() const { return m_scanPanel; }
    QLabel* scanResult() const { return m_scanText; }
    // Refers to the member itself, so its contents change whenever m_cards does; copy the vector
    // to keep a snapshot.
    const std::vector<PickLineCard*>& cards() const { return m_cards; }
    PdaSecondaryButton* saveButton() const { return m_save; }
    PdaPrimaryButton* completeButton() const { return m_complete; }

private:
    QWidget* buildScanPanel(const AppScope& scope);
    QWidget* buildBottomBar();
    void render();
    void renderCards();
    void showError(const QString& message);

    // Has no default, unlike the widget pointers below, so the constructor must set it before
    // state() dereferences it.
    PickDetailScreenState* m_state;
    QWidget* m_scanPanel = nullptr;
    PdaScanField* m_scan = nullptr;
    QFrame* m_scanBox = nullptr;
    IconLabel* m_scanIcon = nullptr;
    QLabel* m_scanText = nullptr;
    CircularProgress* m_spinner = nullptr;
    QWidget* m_errorHolder = nullptr;
    QVBoxLayout* m_errorLayout = nullptr;
    QString m_shownError;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_banner = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    std::vector<PickLineCard*> m_cards;
    PdaSecondaryButton* m_save = nullptr;
    PdaPrimaryButton* m_complete = nullptr;
};

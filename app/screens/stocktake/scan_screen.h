/*
 * Joins two roles in one class: the page the clerk sees, and the CountSheetHost through which the
 * state asks for an exact count. The constructor and the two build methods fill the widget
 * pointers; the render methods rely on them being set.
 */
#pragma once

#include "main/app_scope.h"
#include "screens/stocktake/scan_screen_state.h"
#include "toolkit/page.h"

class CircularProgress;
class ErpButton;
class ErpEmptyState;
class ErpStatusBadge;
class IconButton;
class LinearProgress;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class ScanFocusKeeper;

// Counting one task: progress, the code input, the recent scans, and submit.
class ScanScreen : public Page, public CountSheetHost {
    Q_OBJECT
public:
    explicit ScanScreen(AppScope scope, QWidget* parent = nullptr);
    ~ScanScreen() override;

    ScanScreenState& state() const { return *m_state; }
    QLineEdit* codeEdit() const { return m_edit; }

    // CountSheetHost
    QCoro::Task<std::optional<double>> askCount(CountRequest request) override;

private:
    QWidget* buildProgressPanel();
    QWidget* buildInputPanel();
    void codeEntered();
    void inputReset();
    void render();
    void renderRecent();

    AppScope m_scope;
    // Created in the constructor as a child of the page, so Qt deletes it together with the page.
    ScanScreenState* m_state;
    ErpStatusBadge* m_pending = nullptr;
    QLabel* m_scanned = nullptr;
    QLabel* m_listed = nullptr;
    QLabel* m_quantity = nullptr;
    LinearProgress* m_progress = nullptr;
    QLineEdit* m_edit = nullptr;
    ScanFocusKeeper* m_focus = nullptr;
    CircularProgress* m_spinner = nullptr;
    IconButton* m_camera = nullptr;
    // The scroll area, kept as a plain widget because only its visibility changes after
    // construction.
    QWidget* m_recentList = nullptr;
    QWidget* m_recentBox = nullptr;
    QVBoxLayout* m_recentLayout = nullptr;
    ErpEmptyState* m_empty = nullptr;
    ErpButton* m_submit = nullptr;
    // The camera's code while it stands in the input.
    QString m_cameraCode;
};

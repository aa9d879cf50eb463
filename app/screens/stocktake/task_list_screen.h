/*
 * Declares a page that only draws and forwards: taps go to the TaskListScreenState it owns, and
 * change signals lead back to render(), which updates the widgets below.
 */
#pragma once

#include "main/app_scope.h"
#include "toolkit/page.h"

class AsyncListView;
class BigActionButton;
class ErpButton;
class QFrame;
class QLabel;
class TaskListScreenState;

// The entry of stocktaking: pending tasks, a new full count, and the upload
// of stored counts.
class TaskListScreen : public Page {
    Q_OBJECT
public:
    explicit TaskListScreen(AppScope scope, QWidget* parent = nullptr);

    TaskListScreenState& state() const { return *m_state; }
    AsyncListView& taskList() const { return *m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    QFrame* buildBanner();
    void showMoreMenu();
    void render();
    void placeOverlay();

    AppScope m_scope;
    // Set in the constructor body with this page as parent, so it must not be used before that.
    TaskListScreenState* m_state;
    // Filled by buildBanner(), which runs inside buildHeader().
    QFrame* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    ErpButton* m_uploadButton = nullptr;
    BigActionButton* m_newTask = nullptr;
    QLabel* m_taskCount = nullptr;
    AsyncListView* m_list = nullptr;
    QWidget* m_overlay = nullptr;
};

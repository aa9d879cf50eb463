#pragma once

#include "main/app_scope.h"
#include "screens/picking/picking_screen_state.h"
#include "toolkit/page.h"

class AsyncListView;
class PdaFilterBar;

// "出库拣货": the pick orders behind a status filter; an order opens its
// pick detail.
class PickingScreen : public Page {
    Q_OBJECT
public:
    explicit PickingScreen(const AppScope& scope, QWidget* parent = nullptr);

    PickingScreenState& state() const { return *m_state; }
    AsyncListView& list() const { return *m_list; }
    PdaFilterBar& filter() const { return *m_filter; }

private:
    void render();

    PickingScreenState* m_state;
    PdaFilterBar* m_filter = nullptr;
    AsyncListView* m_list = nullptr;
};

/*
 * Pairs the state that loads the requests with the view that lists them; m_state is declared
 * before m_list because the view is constructed from its model.
 */
#pragma once

#include "main/app_scope.h"
#include "toolkit/page.h"

class AsyncListView;
class ReplenishListState;

// "补货申请记录": the replenishment requests sent for the current warehouse.
class ReplenishListScreen : public Page {
    Q_OBJECT
public:
    explicit ReplenishListScreen(const AppScope& scope, QWidget* parent = nullptr);

    ReplenishListState& state() const { return *m_state; }
    AsyncListView& list() const { return *m_list; }

private:
    ReplenishListState* m_state;
    AsyncListView* m_list;
};

/*
 * Declares a page that creates its state and list view and lends both out by reference.
 */
#pragma once

#include "main/app_scope.h"
#include "toolkit/page.h"

class AdjustmentListState;
class AsyncListView;

// "报损 / 出入库记录": the recent adjustments of the current warehouse.
class AdjustmentListScreen : public Page {
    Q_OBJECT
public:
    explicit AdjustmentListScreen(const AppScope& scope, QWidget* parent = nullptr);

    AdjustmentListState& state() const { return *m_state; }
    AsyncListView& list() const { return *m_list; }

private:
    // Declared before m_list, which is constructed from this state's model.
    AdjustmentListState* m_state;
    AsyncListView* m_list;
};

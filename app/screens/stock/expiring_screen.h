#pragma once

#include "main/app_scope.h"
#include "screens/stock/expiring_screen_state.h"
#include "toolkit/page.h"

class AsyncListView;
class PdaEmptyState;
class PdaFilterBar;

// "临期预警": the batches expiring within 30, 60 or 90 days or expired,
// behind a filter of the period.
class ExpiringScreen : public Page {
    Q_OBJECT
public:
    explicit ExpiringScreen(const AppScope& scope, QWidget* parent = nullptr);

    ExpiringScreenState& state() const { return *m_state; }
    PdaFilterBar& filter() const { return *m_filter; }
    AsyncListView& list() const { return *m_list; }
    PdaEmptyState* emptyState() const { return m_empty; }

private:
    void render();

    ExpiringScreenState* m_state;
    PdaFilterBar* m_filter = nullptr;
    AsyncListView* m_list = nullptr;
    PdaEmptyState* m_empty = nullptr;
};

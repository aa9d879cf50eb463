#pragma once

#include "main/app_scope.h"
#include "screens/receiving/receiving_screen_state.h"
#include "toolkit/page.h"

class AsyncListView;
class PagedListModelBase;
class PdaEmptyState;
class PdaFilterBar;
class PdaPrimaryButton;
class QAbstractItemDelegate;
class QStackedWidget;

// "库房验收": the arrivals waiting for a receipt and the receipts made so far,
// behind a two-way filter, and a receipt made by hand.
class ReceivingScreen : public Page {
    Q_OBJECT
public:
    // `detailScreen` makes the page a receipt opens on.
    ReceivingScreen(AppScope scope, ReceiptPageFactory detailScreen, QWidget* parent = nullptr);

    ReceivingScreenState& state() const { return *m_state; }
    AsyncListView& sourceList() const { return *m_sources; }
    AsyncListView& receiptList() const { return *m_receipts; }

private:
    AsyncListView* buildList(PagedListModelBase& model, QAbstractItemDelegate* delegate,
                             PdaEmptyState* empty);
    void render();

    ReceivingScreenState* m_state;
    PdaFilterBar* m_filter = nullptr;
    QStackedWidget* m_stack = nullptr;
    AsyncListView* m_sources = nullptr;
    AsyncListView* m_receipts = nullptr;
    PdaPrimaryButton* m_createBlank = nullptr;
};

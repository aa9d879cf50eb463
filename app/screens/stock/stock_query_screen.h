#pragma once

#include "main/app_scope.h"
#include "screens/stock/stock_query_screen_state.h"
#include "toolkit/page.h"

class AsyncListView;
class ErpButton;
class PdaEmptyState;
class PdaScanField;
class QCheckBox;
class QLineEdit;

// "库存查询": a scan field, a keyword box with its search button and the
// below-safety check box over the hits; a hit opens the product's stock. The
// app bar leads to the expiry warning and to the storage locations.
class StockQueryScreen : public Page {
    Q_OBJECT
public:
    explicit StockQueryScreen(const AppScope& scope, QWidget* parent = nullptr);

    StockQueryScreenState& state() const { return *m_state; }
    PdaScanField* scanField() const { return m_scan; }
    QLineEdit* keywordBox() const { return m_keyword; }
    ErpButton* searchButton() const { return m_search; }
    QCheckBox* belowSafetyBox() const { return m_belowSafety; }
    // Shown until the first search.
    PdaEmptyState* idleState() const { return m_idle; }
    AsyncListView& list() const { return *m_list; }

private:
    QWidget* buildSearchPanel(const AppScope& scope);
    void render();

    StockQueryScreenState* m_state;
    PdaScanField* m_scan = nullptr;
    QLineEdit* m_keyword = nullptr;
    ErpButton* m_search = nullptr;
    QCheckBox* m_belowSafety = nullptr;
    PdaEmptyState* m_idle = nullptr;
    AsyncListView* m_list = nullptr;
};

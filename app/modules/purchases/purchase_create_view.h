/*
 * Holds the form's widgets and the state they are drawn from. The accessors hand out references to
 * widgets made in the constructor, so they are valid once it returned, whereas the lists of
 * lineRows() and resultRows() go stale with the next render that rebuilds them.
 */
#pragma once

#include "main/app_scope.h"
#include "modules/purchases/purchase_create_view_state.h"
#include "toolkit/page.h"

#include <QList>

class CircularProgress;
class ErpButton;
class ErpEmptyState;
class ErpSkeleton;
class ListTile;
class PdaSearchField;
class PurchaseLineRow;
class QFrame;
class QScrollArea;
class QVBoxLayout;
class ReceiptFieldBox;
class TextLabel;

// "新建采购单": supplier and warehouse, the product search, the order lines
// with their quantity and price, and the total with the save button. Closes
// with true once the order was saved.
class PurchaseCreateView : public Page {
    Q_OBJECT
public:
    explicit PurchaseCreateView(const AppScope& scope, QWidget* parent = nullptr);

    PurchaseCreateViewState& state() const { return *m_state; }
    PdaSearchField& searchField() const { return *m_search; }
    ErpButton& saveButton() const { return *m_save; }
    ErpButton& saveAction() const { return *m_saveAction; }
    QList<PurchaseLineRow*> lineRows() const { return m_lineRows; }
    QList<ListTile*> resultRows() const { return m_resultRows; }
    TextLabel& banner() const { return *m_bannerText; }
    TextLabel& totalLabel() const { return *m_total; }
    ReceiptFieldBox& supplierBox() const { return *m_supplier; }
    ReceiptFieldBox& warehouseBox() const { return *m_warehouse; }

private:
    QWidget* buildForm();
    QWidget* buildFooter();
    void render();
    void renderResults();
    void renderLines();

    // Made first and with the view as its parent, so it is deleted along with the view; it also
    // keeps the view as its host.
    PurchaseCreateViewState* m_state;
    ErpButton* m_saveAction;
    ErpSkeleton* m_skeleton = nullptr;
    QScrollArea* m_form = nullptr;
    QFrame* m_banner = nullptr;
    TextLabel* m_bannerText = nullptr;
    ReceiptFieldBox* m_supplier = nullptr;
    ReceiptFieldBox* m_warehouse = nullptr;
    PdaSearchField* m_search = nullptr;
    CircularProgress* m_searching = nullptr;
    QScrollArea* m_results = nullptr;
    QVBoxLayout* m_resultLayout = nullptr;
    QList<ListTile*> m_resultRows;
    // Copy of the hits the tiles were built from, compared on each render to see whether new tiles
    // are needed.
    std::vector<Json> m_shownResults;
    ErpEmptyState* m_noLines = nullptr;
    QVBoxLayout* m_lineLayout = nullptr;
    // One row per order line in the same order, so a row's position is its line's index.
    QList<PurchaseLineRow*> m_lineRows;
    TextLabel* m_total = nullptr;
    ErpButton* m_save = nullptr;
};

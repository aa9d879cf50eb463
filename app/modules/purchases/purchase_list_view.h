#pragma once

#include "main/app_scope.h"
#include "modules/common/module_list_controller.h"
#include "modules/common/module_list_scaffold.h"
#include "modules/purchases/purchase_row.h"
#include "screens/common/action_runner.h"

#include <QCoroTask>

class ErpButton;
class PurchaseSummaryChips;

// "采购管理": the service's purchase orders page by page, searched by number
// or supplier, with the drafts not yet submitted and the amount in transit
// over the orders loaded. A tap shows an order's facts; "新建采购单" opens
// the entry form and reloads the list once an order was saved.
class PurchaseListView : public ModuleListScaffold {
    Q_OBJECT
public:
    using Controller = ModuleListController<PurchaseRow>;

    explicit PurchaseListView(const AppScope& scope, QWidget* parent = nullptr);

    static const ModuleListTexts& pageTexts();

    Controller& controller() const { return m_controller; }
    PurchaseSummaryChips* summary() const { return m_summary; }
    ErpButton* createButton() const { return m_create; }

    // Opens the entry form and waits for it; a saved order is said and listed.
    QCoro::Task<void> openCreate();
    // The facts of the order in row `row`, until "关闭".
    QCoro::Task<void> showDetail(int row);

private:
    PurchaseListView(const AppScope& scope, Controller* controller, QWidget* parent);

    AppScope m_scope;
    Controller& m_controller;
    PurchaseSummaryChips* m_summary;
    ErpButton* m_create;
    ActionRunner m_opening;
};

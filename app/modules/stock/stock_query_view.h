#pragma once

#include "modules/common/module_list_controller.h"
#include "modules/common/module_list_scaffold.h"
#include "modules/stock/stock_row.h"

struct AppScope;
class StockSummary;

// "库存查询": the service's stock rows (one per product and warehouse), read
// only, searched by product name or code, with the figures of the rows loaded
// so far above the list. Rows that ran out or run short are marked.
class StockQueryView : public ModuleListScaffold {
    Q_OBJECT
public:
    using Controller = ModuleListController<StockRow>;

    explicit StockQueryView(const AppScope& scope, QWidget* parent = nullptr);

    static const ModuleListTexts& pageTexts();

    Controller& controller() const { return m_controller; }
    StockSummary* summary() const { return m_summary; }

private:
    StockQueryView(Controller* controller, QWidget* parent);

    Controller& m_controller;
    StockSummary* m_summary;
};

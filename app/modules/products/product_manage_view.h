#pragma once

#include "modules/common/module_list_controller.h"
#include "modules/common/module_list_scaffold.h"
#include "modules/products/product_row.h"

struct AppScope;
class ErpButton;
class ProductManageState;

// "商品管理": the store's products, searched by name, barcode or code, each
// with its price, stock and state. "新建商品" and a tap on a row open the
// product form; a saved form reloads the list.
class ProductManageView : public ModuleListScaffold {
    Q_OBJECT
public:
    using Controller = ModuleListController<ProductRow>;

    explicit ProductManageView(const AppScope& scope, QWidget* parent = nullptr);
    ~ProductManageView() override;

    static const ModuleListTexts& pageTexts();

    Controller& controller() const { return m_controller; }
    ProductManageState& state() const { return *m_state; }
    ErpButton* newButton() const { return m_new; }

private:
    ProductManageView(const AppScope& scope, Controller* controller, QWidget* parent);

    Controller& m_controller;
    ProductManageState* m_state;
    ErpButton* m_new = nullptr;
};

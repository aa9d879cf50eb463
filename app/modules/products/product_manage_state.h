#pragma once

#include "modules/products/product_row.h"
#include "screens/common/action_runner.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

struct AppScope;
class ScreenHost;

// What the product list does besides listing: opening the product form for
// a new product or a listed one, in the store the session works in.
class ProductManageState : public QObject {
    Q_OBJECT
public:
    ProductManageState(const AppScope& scope, ScreenHost& host, QObject* parent = nullptr);

    // The form for a new product (none given) or for `product`; one at a time.
    QCoro::Task<void> openForm(std::optional<ProductRow> product = std::nullopt);

Q_SIGNALS:
    // A product was created or changed: the list is out of date.
    void productSaved();

private:
    const AppScope& m_scope;
    ScreenHost& m_host;
    ActionRunner m_editing;
};

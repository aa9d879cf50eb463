#pragma once

#include "util/json.h"

#include <QString>

// One stock row of the service: one product in one warehouse.
struct StockRow {
    QString name;
    QString sku;
    double quantity = 0;
    QString warehouseName;
    // At or below this the product runs short; 0: no alert set.
    double alertQuantity = 0;

    // Reads the flat keys first, then the row's nested "product" and
    // "warehouse"; a product without a name is called by its id.
    static StockRow fromJson(const Json& row);

    // Some left, but no more than the alert quantity.
    bool isLow() const { return quantity > 0 && alertQuantity > 0 && quantity <= alertQuantity; }
    bool isOut() const { return quantity <= 0; }
    bool needsRestocking() const { return isLow() || isOut(); }
    // The code and the warehouse joined by " · ", leaving out the empty ones.
    QString detailLine() const;
    // 1,234 for a whole quantity, 12.50 otherwise.
    QString quantityText() const;
};

/*
 * Turns one JSON row of the service into a StockRow and formats its texts for display. A flat key
 * wins over the nested object whenever it is not null, so even an empty flat text hides the nested
 * one.
 */
#include "modules/stock/stock_row.h"

#include "modules/common/module_json.h"
#include "util/number_format.h"

#include <QStringList>

using namespace Qt::StringLiterals;

StockRow StockRow::fromJson(const Json& row) {
    const Json& product = jsonAt(row, "product");
    const Json& warehouse = jsonAt(row, "warehouse");
    StockRow out;
    if (const Json& name = jsonAt(row, "product_name"); !name.is_null())
        out.name = jsonText(name);
    else if (const Json& nested = jsonAt(product, "name"); !nested.is_null())
        out.name = jsonText(nested);
    else
        out.name = u"商品 #"_s + jsonText(jsonAt(row, "product_id"));
    if (const Json& sku = jsonAt(row, "product_sku"); !sku.is_null())
        out.sku = jsonText(sku);
    else
        out.sku = jsonText(jsonAt(product, "product_code"));
    out.quantity = numOrZero(jsonAt(row, "quantity"));
    if (const Json& name = jsonAt(row, "warehouse_name"); !name.is_null())
        out.warehouseName = jsonText(name);
    else
        out.warehouseName = jsonText(jsonAt(warehouse, "name"));
    out.alertQuantity = numOrZero(jsonAt(product, "alert_quantity"));
    return out;
}

QString StockRow::detailLine() const {
    QStringList parts{sku, warehouseName};
    // Removing empty parts before the join avoids a dangling separator: the code "A1" with no
    // warehouse name gives just "A1", and two empty parts give an empty line.
    parts.removeAll(QString());
    return parts.join(u" · "_s);
}

QString StockRow::quantityText() const {
    return formatQuantity(quantity, DigitGrouping::Thousands);
}

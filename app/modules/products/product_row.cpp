#include "modules/products/product_row.h"

#include "modules/common/module_json.h"
#include "util/json_num.h"
#include "util/number_format.h"

#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// "instock" is the total; answers that leave it out list the stock per
// warehouse instead, and the total is their sum.
double stockOf(const Json& row) {
    const Json& instock = jsonAt(row, "instock");
    const Json& perWarehouse = jsonAt(row, "stock");
    if (!instock.is_null() || !perWarehouse.is_array())
        return numOrZero(instock);
    double sum = 0;
    for (const Json& entry : perWarehouse) {
        if (entry.is_object())
            sum += numOrZero(jsonAt(entry, "quantity"));
    }
    return sum;
}

// Sums of reals pick up binary noise (0.1 + 0.2); stock has 4 decimals at most.
double roundTo4(double value) {
    return std::round(value * 10000.0) / 10000.0;
}
} // namespace

ProductRow ProductRow::fromJson(const Json& row) {
    ProductRow product;
    product.id = jsonId(jsonAt(row, "id"));
    product.name = jsonText(jsonAt(row, "name"));
    product.barcode = jsonText(jsonAt(row, "barcode"));
    product.productCode = jsonText(jsonAt(row, "product_code"));
    const Json& unitValue = jsonAt(row, "unit");
    product.unit = unitValue.is_string() && !unitValue.get_ref<const std::string&>().empty()
                       ? jsonText(unitValue)
                       : u"件"_s;
    product.retailPrice = numOrZero(jsonAt(row, "retail_price"));
    product.costPrice = numOrZero(jsonAt(row, "cost_price"));
    product.stock = roundTo4(stockOf(row));
    product.spec = jsonText(jsonAt(row, "spec"));
    // A category that is not an object has no name to show.
    product.categoryName =
        jsonFirstText(row, {"category_name"}).value_or(jsonText(jsonAt(jsonAt(row, "category"), "name")));
    const Json& status = jsonAt(row, "status");
    product.enabled = !(status.is_boolean() && !status.get<bool>());
    return product;
}

QString ProductRow::detailLine() const {
    QStringList parts{barcode, productCode, spec, categoryName};
    parts.removeAll(QString());
    return parts.join(u" · "_s);
}

QString ProductRow::priceText() const {
    return formatMoney(retailPrice);
}

QString ProductRow::stockText() const {
    return formatQuantity(stock, DigitGrouping::Thousands) + u' ' + unit;
}

#pragma once

#include "util/json.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// What every line of a service document (receipt, pick order) says of itself
// and its product, read once with the same fallbacks.
struct DocumentLine {
    qint64 id = 0; // 0 when the service sent none
    std::optional<qint64> productId;
    QString productName;
    QString unit;
    QString spec;
    // The product's codes a scanner may read (barcode, product code, carton
    // barcode), as the service sent them.
    std::vector<QString> codes;

    // The product's name, else "商品#" and its id.
    QString title() const;

    // Reads "id", "product_id" and the "product" object (empty when it is not one).
    static DocumentLine fromJson(const Json& line);
};

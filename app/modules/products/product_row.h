#pragma once

#include "util/json.h"

#include <QString>
#include <QtGlobal>

// One product of the store's master data, as the product list shows it and
// the product form starts from.
struct ProductRow {
    qint64 id = 0; // 0 when the answer had none
    QString name;
    QString barcode;
    QString productCode;
    QString unit; // never empty: "件" when the answer had none
    double retailPrice = 0;
    double costPrice = 0;
    // Summed over warehouses when the answer lists them; 4 decimals at most.
    double stock = 0;
    QString spec;
    QString categoryName;
    // Only an explicit false switches a product off: older records carry 0 or null.
    bool enabled = true;

    static ProductRow fromJson(const Json& row);

    // Barcode, product code, spec and category, the empty ones left out.
    QString detailLine() const;
    // "¥3.50"
    QString priceText() const;
    // "24 瓶", "5.50 件"
    QString stockText() const;
};

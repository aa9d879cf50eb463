#pragma once

#include "util/json.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// A storage location (库位): a shelf position of a warehouse and the barcode
// of the label stuck on it.
struct Location {
    std::optional<qint64> id; // nothing for a location not yet saved
    qint64 warehouseId = 0;
    QString warehouseName;
    QString code; // the location number, such as A-01-02
    QString barcode;
    QString name; // an optional remark

    static Location fromJson(const Json& row);
    // The save body: "id" (only when it has one), "warehouse_id", "code",
    // "barcode" and "name", in that order. The warehouse name is the
    // service's to say and is not sent.
    Json toSaveJson() const;
};

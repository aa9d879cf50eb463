/*
 * Converts a storage location from the service's row and back into the body that saves it.
 */
#include "api/location.h"

#include "util/json_num.h"

Location Location::fromJson(const Json& row) {
    Location location;
    const std::optional<qint64> id = jsonIntTruncOrNull(jsonAt(row, "id"));
    // An id of 0 or below counts as none, so toSaveJson leaves "id" out and the location is sent
    // as a new one.
    if (id && *id > 0)
        location.id = id;
    location.warehouseId = jsonId(jsonAt(row, "warehouse_id"));
    location.warehouseName = jsonText(jsonAt(row, "warehouse_name"));
    location.code = jsonText(jsonAt(row, "code"));
    location.barcode = jsonText(jsonAt(row, "barcode"));
    location.name = jsonText(jsonAt(row, "name"));
    return location;
}

Json Location::toSaveJson() const {
    Json body = Json::object();
    if (id)
        body["id"] = *id;
    // Written even at its default of 0, so the caller sets the warehouse before saving.
    body["warehouse_id"] = warehouseId;
    body["code"] = code.toStdString();
    body["barcode"] = barcode.toStdString();
    body["name"] = name.toStdString();
    return body;
}

/*
 * Wraps the location calls of PdaApi and turns their JSON into Location values. Listing decodes
 * every row, saving sends toSaveJson and decodes the reply, and scanning first steps into a nested
 * object.
 */
#include "api/location_api.h"

#include "util/json_num.h"

LocationApi::LocationApi(ErpApiClient& client)
    : m_pda(client) {}

QCoro::Task<ApiResult<std::vector<Location>>> LocationApi::locations(std::optional<qint64> warehouseId) {
    const ApiResult<PdaApi::Rows> answer = co_await m_pda.locations(warehouseId);
    co_return answer.map([](const PdaApi::Rows& rows) {
        std::vector<Location> locations;
        locations.reserve(rows.size());
        for (const Json& row : rows)
            locations.push_back(Location::fromJson(row));
        return locations;
    });
}

// The result is decoded from the reply, not copied from the argument, so callers should go on with
// the returned location and its id.
QCoro::Task<ApiResult<Location>> LocationApi::save(Location location) {
    const ApiResult<Json> answer = co_await m_pda.saveLocation(location.toSaveJson());
    co_return answer.map(&Location::fromJson);
}

QCoro::Task<ApiResult<Location>> LocationApi::scan(QString barcode) {
    const ApiResult<Json> answer = co_await m_pda.scanLocation(std::move(barcode));
    // The bound location is under "location"; another shape is an empty one.
    co_return answer.map([](const Json& data) {
        // Without an object here the result is still a success, holding a default Location without
        // an id.
        const Json& location = jsonAt(data, "location");
        return Location::fromJson(location.is_object() ? location : Json::object());
    });
}

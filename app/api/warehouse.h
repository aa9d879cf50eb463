#pragma once

#include "api/api_client.h"
#include "api/api_result.h"
#include "util/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

// One warehouse of the current store, as the service lists it.
struct Warehouse {
    qint64 id = 0;
    QString name;
    QString code; // empty when the service has none

    // Nothing for a row that is not an object or has no positive id: such a
    // warehouse could not be sent back to the service.
    static std::optional<Warehouse> fromJson(const Json& row);
    // {"id", "name", "code"} as the service writes a warehouse.
    Json toJson() const;
    // The name; a warehouse known by its id alone still gets a readable one.
    QString displayName() const;

    bool operator==(const Warehouse&) const = default;
};

// The warehouses the current store may work with ("/warehouses"), in the
// service's order, rows without an id left out.
QCoro::Task<ApiResult<std::vector<Warehouse>>> listWarehouses(ErpApiClient& api);

#pragma once

#include "api/api_result.h"
#include "api/location.h"
#include "api/pda_api.h"

#include <QCoroTask>

#include <optional>
#include <vector>

class ErpApiClient;

// The storage-location calls of the terminal ("/pda/locations"), with their
// answers decoded into rows once.
class LocationApi {
public:
    explicit LocationApi(ErpApiClient& client);

    // The locations of the warehouse, or of every warehouse of the store without one.
    QCoro::Task<ApiResult<std::vector<Location>>> locations(std::optional<qint64> warehouseId);
    // Creates the location, or updates it when it has an id; gives it as saved.
    QCoro::Task<ApiResult<Location>> save(Location location);
    // The location `barcode` is bound to; a barcode bound to none is a failure.
    QCoro::Task<ApiResult<Location>> scan(QString barcode);

private:
    PdaApi m_pda;
};

#pragma once

#include "util/json.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// A count task of the service, read once with the service's fallbacks.
struct CountTask {
    qint64 id = 0; // 0: none, nothing can start it
    QString name;
    std::optional<qint64> warehouseId;
    std::optional<QString> warehouseName;
    // The date part of created_at; empty when unknown.
    QString createdDate;

    static CountTask fromJson(const Json& task);
};

#pragma once

#include "util/json.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// One row of the documents centre's list: any kind of warehouse document
// (receipt, pick order, adjustment, count, …) as the service summarises it.
struct DocumentRow {
    QString type; // "receipt", "pick", …; empty when the service sent none
    // Nothing when the service sent none: such a row opens nothing.
    std::optional<qint64> id;
    QString no; // "-" when absent
    QString typeName;
    std::optional<double> amount;
    QString createdAt;
    QString status;
    // The service's own wording of the status; empty: the status table's label.
    QString statusText;

    static DocumentRow fromJson(const Json& row);
};

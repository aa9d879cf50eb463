#pragma once

#include "util/json.h"

#include <QString>
#include <QtGlobal>

#include <vector>

// The body that creates a full count task of a warehouse from its stock rows.
// `countMode` "blind" asks for a blind count (every quantity 0); any other
// value is an open count carrying the book quantities.
Json buildStockCountBody(bool byBatch, const QString& countMode, const std::vector<Json>& lines,
                         qint64 warehouseId);

#pragma once

// Number texts are written by util/number_format.h; these names stay for the
// callers that have not moved yet.
#include "util/number_format.h"

inline QString quantityText(double value) {
    return formatQuantity(value);
}

inline QString shortestNumberText(double value) {
    return formatShortestNumber(value);
}

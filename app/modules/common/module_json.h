#pragma once

#include "util/json.h"
#include "util/json_num.h"

// How the list modules read a figure of a row: a number as itself, a text
// trimmed and parsed ("12.5"), and nothing, an unreadable text or any other
// value as 0, so that a row the service filled loosely still shows and adds up.
inline double numOrZero(const Json& v) {
    return jsonDouble(v);
}

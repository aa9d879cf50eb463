#pragma once

#include "database.h"
#include "json.h"

#include <cstdint>
#include <string>

// Reading columns into JSON the way every answer writes them.
class SqlValues {
public:
    static Json text(const Statement& st, int column) {
        return st.isNull(column) ? Json() : Json(st.text(column));
    }
    static Json integer(const Statement& st, int column) {
        return st.isNull(column) ? Json() : Json(st.integer(column));
    }
    // Quantities are whole numbers most of the time; those stay integers in JSON.
    static Json quantity(double q) {
        if (q == static_cast<double>(static_cast<std::int64_t>(q)))
            return static_cast<std::int64_t>(q);
        return q;
    }
    // "?, ?, ?" for an IN list of n values.
    static std::string placeholders(std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += i == 0 ? "?" : ", ?";
        return s;
    }
};

#pragma once

#include "json.h"

#include <cstdint>
#include <optional>
#include <string>

// Reads request body fields the lenient way clients send them (numbers also
// as numeric text); the caller turns "nothing" into its own 422.
class BodyReader {
public:
    // A whole number above 0.
    static std::optional<std::int64_t> id(const Json& value);
    // A finite number.
    static std::optional<double> number(const Json& value);
    // A string, trimmed; empty for anything else.
    static std::string text(const Json& value);
    // The value of `key` when `object` is an object holding it, else null.
    static const Json& field(const Json& object, const char* key);
    // "items.3.quantity", as validation answers name fields of list entries.
    static std::string itemField(const char* list, std::size_t index, const char* key);
};

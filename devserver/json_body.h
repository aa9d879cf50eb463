#pragma once

#include "json.h"

#include <string>

// Decodes a request body into a JSON object, refusing what could hurt the
// service: malformed text (400), deep nesting (400), anything but an object (422).
class JsonBody {
public:
    static Json parse(const std::string& text);

    static constexpr int kMaxDepth = 32;
};

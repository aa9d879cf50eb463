#pragma once

#include <nlohmann/json.hpp>

// Key order is part of what the terminal reads, so answers keep insertion order.
using Json = nlohmann::ordered_json;

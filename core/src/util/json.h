#pragma once

#include <nlohmann/json.hpp>

// Service rows keep the key order the service sent: several screens show the
// "first" entry of an object (for example the first field error), so an ordered
// map is part of the contract, not a cosmetic choice.
using Json = nlohmann::ordered_json;

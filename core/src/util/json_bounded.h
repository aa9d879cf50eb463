#pragma once

#include "util/json.h"

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <string_view>

// Text from outside (service answers, copies of them kept in the preferences)
// is parsed only through here. nlohmann copies, compares and prints values
// recursively, so one answer nested a few thousand levels deep would overflow
// the stack wherever it is next copied; the depth is therefore checked on the
// raw text before anything is built.
inline constexpr std::size_t kJsonMaxDepth = 64;
inline constexpr qsizetype kJsonMaxBytes = 16 * 1024 * 1024;

enum class JsonRefusal {
    none,
    malformed, // not JSON at all (an HTML page, cut-off text, invalid UTF-8)
    tooDeep,   // arrays and objects nested deeper than kJsonMaxDepth
    tooLarge,  // more than kJsonMaxBytes of text
};

// The value `text` holds, or nothing when it is malformed, too deep or too
// large; `why`, when given, says which. Never throws.
std::optional<Json> parseJsonBounded(std::string_view text, JsonRefusal* why = nullptr);
std::optional<Json> parseJsonBounded(const QByteArray& text, JsonRefusal* why = nullptr);

// How deeply arrays and objects nest in `text`, counting brackets outside
// strings only; stops counting once `limit` is passed (and gives limit + 1).
std::size_t jsonNestingDepth(std::string_view text, std::size_t limit = kJsonMaxDepth);

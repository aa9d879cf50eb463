/*
 * Turns loosely typed JSON fields into numbers, ids and text, giving an empty result instead of
 * throwing. Ids go through the number reader, so numeric text such as " 12 " works for both.
 */
#include "body_reader.h"

#include <cmath>
#include <cstdlib>

namespace {
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}
} // namespace

std::optional<double> BodyReader::number(const Json& value) {
    double n = 0;
    if (value.is_number()) {
        n = value.get<double>();
    } else if (value.is_string()) {
        const std::string text = trim(value.get<std::string>());
        if (text.empty() || text.size() > 40)
            return std::nullopt;
        char* end = nullptr;
        n = std::strtod(text.c_str(), &end);
        // The number must fill the text: "12kg" stops at the k and is refused.
        if (end != text.c_str() + text.size())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // strtod also accepts "inf" and "nan", which are dropped here.
    if (!std::isfinite(n))
        return std::nullopt;
    return n;
}

std::optional<std::int64_t> BodyReader::id(const Json& value) {
    const std::optional<double> n = number(value);
    // Up to 9e15 a double holds whole numbers exactly, so the cast below loses nothing.
    if (!n || *n < 1 || *n > 9e15 || std::floor(*n) != *n)
        return std::nullopt;
    return static_cast<std::int64_t>(*n);
}

std::string BodyReader::text(const Json& value) {
    return value.is_string() ? trim(value.get<std::string>()) : std::string();
}

const Json& BodyReader::field(const Json& object, const char* key) {
    // Static because a reference to it is returned. A found field refers into the caller's object
    // and lives no longer than that.
    static const Json none;
    if (!object.is_object())
        return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

std::string BodyReader::itemField(const char* list, std::size_t index, const char* key) {
    return std::string(list) + "." + std::to_string(index) + "." + key;
}

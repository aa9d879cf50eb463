/*
 * Reads numbers, ids and labels out of values whose type is not certain. The numeric readers all
 * pass through jsonNum, which settles whether there is a number at all, and the integer ones then
 * through toInt, which guards the range. Integers and reals stay apart on the way, so a large id
 * is not rounded by a detour through double.
 */
#include "util/json_num.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Built on first use, so it is ready even for a caller that runs during static initialisation.
const Json& nullJson() {
    static const Json null;
    return null;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// from_chars does not skip leading spaces, and trailing ones would fail the test that the whole
// text was used.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// from_chars rejects a leading '+', which people and spreadsheets do write.
std::string_view withoutPlus(std::string_view s) {
    // The sign after the plus is checked so that "+-5" does not slip through as -5.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+')
        s.remove_prefix(1);
    return s;
}

std::optional<Json> parseNumber(std::string_view text) {
    const std::string_view s = withoutPlus(trimmed(text));
    if (s.empty())
        return std::nullopt;
    const char* end = s.data() + s.size();

    std::int64_t i = 0;
    // Integers are tried first to keep all 64 bits. "12.50" stops at the point, fails ptr == end
    // and is read again below as 12.5.
    if (auto [ptr, ec] = std::from_chars(s.data(), end, i); ec == std::errc() && ptr == end)
        return Json(i);

    double d = 0;
    // An integer text too long for 64 bits also ends up here, as a real. "inf" and "nan" do parse,
    // hence the isfinite test.
    if (auto [ptr, ec] = std::from_chars(s.data(), end, d, std::chars_format::general);
        ec == std::errc() && ptr == end && std::isfinite(d))
        return Json(d);
    return std::nullopt;
}

// 2^63 as a double: the first value that no longer fits in qint64.
constexpr double kInt64Limit = 9223372036854775808.0;

std::optional<qint64> toInt(const Json& n, bool truncate) {
    // is_number_integer is also true for unsigned values, which need their own range check below.
    if (n.is_number_integer() && !n.is_number_unsigned())
        return n.get<std::int64_t>();
    if (n.is_number_unsigned()) {
        const auto u = n.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(u);
    }
    // 2.5 gives 2 when truncated and 3 when rounded; -2.5 gives -2 and -3.
    const double d = truncate ? std::trunc(n.get<double>()) : std::round(n.get<double>());
    // The lower bound is included because -2^63 fits exactly. Written as a negation, the test also
    // refuses NaN.
    if (!(d >= -kInt64Limit && d < kInt64Limit))
        return std::nullopt;
    return static_cast<qint64>(d);
}

} // namespace

const Json& jsonAt(const Json& v, std::string_view key) {
    if (!v.is_object())
        return nullJson();
    const auto it = v.find(key);
    return it == v.end() ? nullJson() : *it;
}

std::optional<Json> jsonNum(const Json& v) {
    if (v.is_number_float())
        return std::isfinite(v.get<double>()) ? std::optional<Json>(v) : std::nullopt;
    // Booleans are not numbers to nlohmann, so true falls through to nothing rather than to 1.
    if (v.is_number())
        return v;
    if (v.is_string())
        return parseNumber(v.get_ref<const std::string&>());
    return std::nullopt;
}

double jsonDouble(const Json& v) {
    return jsonDoubleOrNull(v).value_or(0.0);
}

std::optional<qint64> jsonIntOrNull(const Json& v) {
    const auto n = jsonNum(v);
    return n ? toInt(*n, false) : std::nullopt;
}

std::optional<qint64> jsonIntTruncOrNull(const Json& v) {
    const auto n = jsonNum(v);
    return n ? toInt(*n, true) : std::nullopt;
}

std::optional<double> jsonDoubleOrNull(const Json& v) {
    const auto n = jsonNum(v);
    return n ? std::optional<double>(n->get<double>()) : std::nullopt;
}

const Json* jsonMap(const Json& v) {
    return v.is_object() ? &v : nullptr;
}

QString jsonText(const Json& v) {
    if (v.is_string())
        return QString::fromStdString(v.get_ref<const std::string&>());
    // dump() would write the word null here.
    if (v.is_null())
        return {};
    // Strings nested in arrays or objects may hold invalid UTF-8 from a lenient
    // parser; replacing keeps dump() from throwing.
    return QString::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<QString> jsonFirstText(const Json& object, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        // Only null or missing values are passed over; an empty string is a hit and is returned as
        // empty text.
        if (const Json& value = jsonAt(object, key); !value.is_null())
            return jsonText(value);
    }
    return std::nullopt;
}

QString jsonFirstText(const Json& object, std::initializer_list<std::string_view> keys,
                      const QString& fallback) {
    return jsonFirstText(object, keys).value_or(fallback);
}

qint64 jsonId(const Json& v) {
    return jsonIntTruncOrNull(v).value_or(0);
}

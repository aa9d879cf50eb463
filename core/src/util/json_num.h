#pragma once

#include "util/json.h"

#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <optional>
#include <string_view>

// Readers for loosely typed service answers: the service sends some numbers as
// text ("12.50") and some ids as reals, so every screen reads values through
// these instead of nlohmann's strict accessors, which throw on a type mismatch.
// None of them throws. "Nothing" is a null or absent value.

// The value at `key` when `v` is an object holding it, else a null value.
// Lets callers chain fallbacks without checking types at every step.
const Json& jsonAt(const Json& v, std::string_view key);

// A number (integer or real) or nothing. Numbers pass unchanged except NaN and
// infinities; a trimmed decimal text gives an integer when it is one, else a
// finite real; anything else gives nothing.
std::optional<Json> jsonNum(const Json& v);

// jsonNum as a real, 0.0 for nothing.
double jsonDouble(const Json& v);

// jsonNum as an integer: reals rounded half away from zero. Values outside the
// 64-bit range give nothing rather than an undefined conversion.
std::optional<qint64> jsonIntOrNull(const Json& v);

// jsonNum as an integer with reals truncated toward zero (paging values, ids).
std::optional<qint64> jsonIntTruncOrNull(const Json& v);

// jsonNum as a real, or nothing.
std::optional<double> jsonDoubleOrNull(const Json& v);

// `v` itself when it is an object, else nullptr; a view, never a copy.
const Json* jsonMap(const Json& v);

// A value "taken as text": a string as is, null as the empty text, anything
// else (numbers, booleans, arrays, objects) as its JSON text.
QString jsonText(const Json& v);

// The text (as jsonText) of the first of `keys` that `object` holds a value
// at; nothing when it holds none of them. The one reader of "this key, else
// that one" labels, such as a name that falls back to a number or a code.
std::optional<QString> jsonFirstText(const Json& object, std::initializer_list<std::string_view> keys);
QString jsonFirstText(const Json& object, std::initializer_list<std::string_view> keys,
                      const QString& fallback);

// A row's identifier: a number or numeric text, truncated; 0 when missing or
// unreadable, which no row has.
qint64 jsonId(const Json& v);

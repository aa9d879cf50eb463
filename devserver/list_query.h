#pragma once

#include "json.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

class ApiRequest;

// The paging and search parameters of a list endpoint, validated: a bad value
// is a 422 naming the parameter, never a silent default.
class ListQuery {
public:
    static constexpr int kMaxPerPage = 5000;

    // `searchKeys`: the first of them that is present and not blank is the search text.
    static ListQuery read(const ApiRequest& request, int defaultPerPage,
                          std::initializer_list<const char*> searchKeys = {"search"});

    int page = 1;
    int perPage = 30;
    std::string search; // trimmed; empty: no search

    std::int64_t offset() const { return static_cast<std::int64_t>(page - 1) * perPage; }
    // A LIKE pattern matching the search text literally (with ESCAPE '\').
    std::string likePattern() const;
    // {"data": rows, "meta": {"current_page", "last_page", "per_page", "total", "from", "to"}}.
    Json answer(Json rows, std::int64_t total) const;

    // An optional positive integer parameter; 422 when present but not one.
    static std::optional<std::int64_t> optionalId(const ApiRequest& request, const char* key);
};

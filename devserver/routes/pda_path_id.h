#pragma once

#include "../api_error.h"
#include "../api_request.h"

#include <cstdint>
#include <string>

// The document id captured by a route pattern "(\d+)"; a number too long to
// be an id is simply a document that does not exist.
inline std::int64_t pdaPathId(const ApiRequest& request, const char* notFoundMessage) {
    const std::string text = request.pathPart(1);
    if (text.empty() || text.size() > 18)
        throw ApiError::notFound(notFoundMessage);
    return std::stoll(text);
}

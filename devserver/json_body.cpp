/*
 * Turns the raw text of a request body into a JSON object through a fixed order of checks: blank
 * text, nesting depth, syntax, then type. The depth scan comes before the parser because it works
 * on plain characters with one counter, so hostile nesting is refused before a tree of that depth
 * is ever built.
 */
#include "json_body.h"

#include "api_error.h"

namespace {
// Counts bracket depth outside strings; nlohmann's parser itself would
// accept any depth and recursion on destruction could exhaust the stack.
bool nestingWithin(const std::string& text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[') {
            if (++depth > maxDepth)
                return false;
        } else if (c == '}' || c == ']')
            --depth;
    }
    // Unclosed or mismatched brackets still pass here; the parse that follows rejects them.
    return true;
}

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}
} // namespace

Json JsonBody::parse(const std::string& text) {
    if (isBlank(text))
        return Json::object();
    if (!nestingWithin(text, kMaxDepth))
        throw ApiError::badRequest("请求体嵌套层级过深");
    // With exceptions turned off, malformed text comes back as a discarded value.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded())
        throw ApiError::badRequest("请求体不是有效的 JSON");
    if (!json.is_object())
        throw ApiError::validation("body", "请求体必须是 JSON 对象");
    return json;
}

/*
 * Refuses costly text before any value is built from it. The checks run from cheapest to dearest:
 * the byte count, then one linear, non-recursive scan of the brackets, then the real parse. The
 * scan does not validate; broken JSON that passes it is left for the parser to reject.
 */
#include "util/json_bounded.h"

std::size_t jsonNestingDepth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                // Depth grows by one at a time, so the first value past the limit is limit + 1:
                // "[[[" with limit 2 returns 3 without reading on.
                if (deepest > limit)
                    return deepest;
            }
            break;
        case ']':
        case '}':
            // The counter is unsigned, so a stray closing bracket would otherwise wrap it to a
            // huge depth.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

std::optional<Json> parseJsonBounded(std::string_view text, JsonRefusal* why) {
    const auto refuse = [why](JsonRefusal reason) -> std::optional<Json> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (text.size() > std::size_t(kJsonMaxBytes))
        return refuse(JsonRefusal::tooLarge);
    if (jsonNestingDepth(text) > kJsonMaxDepth)
        return refuse(JsonRefusal::tooDeep);
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    // The parser reports failure as a discarded value. The literal text null is not one: it
    // succeeds and returns a null Json.
    if (parsed.is_discarded())
        return refuse(JsonRefusal::malformed);
    if (why)
        *why = JsonRefusal::none;
    return parsed;
}

std::optional<Json> parseJsonBounded(const QByteArray& text, JsonRefusal* why) {
    return parseJsonBounded(std::string_view(text.constData(), std::size_t(text.size())), why);
}

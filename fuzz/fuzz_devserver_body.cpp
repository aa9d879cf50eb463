// erp-devserver's request body reader and the lenient field readers its
// handlers use; a refusal becomes an answer the router can send.
//
// Input: a request body.

#include "fuzz_check.h"

#include "api_error.h"
#include "body_reader.h"
#include "json_body.h"

#include <cmath>
#include <string>

namespace {

std::size_t depthOf(const Json& value) {
    if (!value.is_structured())
        return 0;
    std::size_t deepest = 0;
    for (const Json& child : value)
        deepest = std::max(deepest, depthOf(child));
    return deepest + 1;
}

bool isTrimmed(const std::string& text) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    return text.empty() || (!isSpace(text.front()) && !isSpace(text.back()));
}

// What a handler does with a field: read it every way, and echo what it read
// in its answer, which the router writes as JSON.
void readField(const Json& value, Json& echo) {
    if (const std::optional<std::int64_t> id = BodyReader::id(value)) {
        FUZZ_CHECK(*id >= 1 && *id <= std::int64_t(9e15));
        echo.push_back(*id);
    }
    if (const std::optional<double> number = BodyReader::number(value)) {
        FUZZ_CHECK(std::isfinite(*number));
        echo.push_back(*number);
    }
    const std::string text = BodyReader::text(value);
    FUZZ_CHECK(isTrimmed(text));
    FUZZ_CHECK(value.is_string() || text.empty());
    echo.push_back(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json body;
    try {
        body = JsonBody::parse(text);
    } catch (const ApiError& refusal) {
        FUZZ_CHECK(refusal.status() == 400 || refusal.status() == 422);
        const Json answer = refusal.toJson();
        FUZZ_CHECK(answer.at("message").is_string() && !answer.at("message").get<std::string>().empty());
        (void)answer.dump();
        return 0;
    }
    FUZZ_CHECK(body.is_object());
    FUZZ_CHECK(depthOf(body) <= std::size_t(JsonBody::kMaxDepth));

    Json echo = Json::array();
    for (const auto& [key, value] : body.items()) {
        FUZZ_CHECK(&BodyReader::field(body, key.c_str()) == &value || key.find('\0') != std::string::npos);
        readField(value, echo);
        if (value.is_array()) {
            for (std::size_t i = 0; i < value.size(); ++i) {
                const Json& entry = value[i];
                readField(BodyReader::field(entry, "product_id"), echo);
                readField(BodyReader::field(entry, "quantity"), echo);
                echo.push_back(BodyReader::itemField(key.c_str(), i, "quantity"));
            }
        }
    }
    FUZZ_CHECK(BodyReader::field(body, "\x01no such key").is_null());
    (void)echo.dump();
    return 0;
}

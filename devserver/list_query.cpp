/*
 * Reads the paging and search parameters of a list request, then shapes the SQL pattern and the
 * answer from the same values. Reading collects the problems of all parameters before throwing, so
 * one response can name several of them. The page and page size it accepts then drive the row
 * offset and the page numbers in the answer's meta block.
 */
#include "list_query.h"

#include "api_error.h"
#include "api_request.h"

#include <charconv>

namespace {
constexpr std::size_t kMaxSearchBytes = 200;

std::optional<std::int64_t> parsePositive(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12a" fails, as do "+5" and " 5", which from_chars does
    // not accept.
    if (ec != std::errc() || end != text.data() + text.size() || value < 1)
        return std::nullopt;
    return value;
}

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}
} // namespace

ListQuery ListQuery::read(const ApiRequest& request, int defaultPerPage,
                          std::initializer_list<const char*> searchKeys) {
    ValidationErrors errors;
    ListQuery q;
    q.perPage = defaultPerPage;
    if (request.raw().has_param("page")) {
        const auto page = parsePositive(request.query("page"));
        // The cap keeps the value within int; at the largest page size the offset stays below
        // 5,000,000,000, which the 64-bit product holds.
        if (!page || *page > 1'000'000)
            errors.add("page", "页码必须是正整数");
        else
            q.page = static_cast<int>(*page);
    }
    if (request.raw().has_param("per_page")) {
        const auto perPage = parsePositive(request.query("per_page"));
        if (!perPage || *perPage > kMaxPerPage)
            errors.add("per_page", "每页条数必须是 1 到 " + std::to_string(kMaxPerPage) + " 之间的整数");
        else
            q.perPage = static_cast<int>(*perPage);
    }
    for (const char* key : searchKeys) {
        const std::string text = trim(request.query(key));
        if (text.empty())
            continue;
        if (text.size() > kMaxSearchBytes)
            errors.add(key, "搜索关键字过长");
        else
            q.search = text;
        // The first key with text settles the search, even when that text was refused as too long.
        break;
    }
    errors.throwIfAny();
    return q;
}

std::string ListQuery::likePattern() const {
    std::string pattern = "%";
    for (const char c : search) {
        // The wildcards and the escape character itself get a backslash, so "5%" becomes "%5\%%".
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

Json ListQuery::answer(Json rows, std::int64_t total) const {
    // Rounds up: 61 rows at 30 per page give (61 + 29) / 30 = 3. An empty result still counts as
    // one page.
    const std::int64_t lastPage = total == 0 ? 1 : (total + perPage - 1) / perPage;
    const std::int64_t count = static_cast<std::int64_t>(rows.size());
    Json meta = Json::object();
    meta["current_page"] = page;
    meta["last_page"] = lastPage;
    meta["per_page"] = perPage;
    meta["total"] = total;
    // Row numbers start at 1: page 2 at 30 per page with 5 rows runs from 31 to 35. A page without
    // rows has null at both ends.
    meta["from"] = count == 0 ? Json() : Json(offset() + 1);
    meta["to"] = count == 0 ? Json() : Json(offset() + count);
    Json body = Json::object();
    body["data"] = std::move(rows);
    body["meta"] = std::move(meta);
    return body;
}

std::optional<std::int64_t> ListQuery::optionalId(const ApiRequest& request, const char* key) {
    // A parameter sent with an empty value counts as absent, not as an error.
    if (!request.raw().has_param(key) || request.query(key).empty())
        return std::nullopt;
    const auto id = parsePositive(request.query(key));
    if (!id)
        throw ApiError::validation(key, std::string(key) + " 必须是正整数");
    return id;
}

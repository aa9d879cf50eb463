#pragma once

#include "json.h"

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Who is calling, resolved from the bearer token and the X-Store-Id header.
struct Caller {
    std::int64_t userId = 0;
    std::int64_t tokenId = 0;
    std::int64_t storeId = 0;           // the store the request works in
    std::vector<std::int64_t> storeIds; // every store the user may work in
};

class ApiRequest {
public:
    ApiRequest(const httplib::Request& raw, Json body, std::optional<Caller> caller)
        : m_raw(raw)
        , m_body(std::move(body))
        , m_caller(std::move(caller)) {}

    const httplib::Request& raw() const { return m_raw; }
    // The JSON object sent with POST/PUT/PATCH; {} for other methods and empty bodies.
    const Json& body() const { return m_body; }
    // Present on routes that require a signed-in caller.
    const Caller& caller() const { return *m_caller; }
    bool hasCaller() const { return m_caller.has_value(); }

    // Query parameter, empty when absent.
    std::string query(const std::string& key) const {
        return m_raw.has_param(key) ? m_raw.get_param_value(key) : std::string();
    }
    std::string header(const std::string& key) const { return m_raw.get_header_value(key); }
    std::string bearerToken() const { return bearerToken(m_raw); }
    // The token of an "Authorization: Bearer ..." header; empty when there is none.
    static std::string bearerToken(const httplib::Request& raw) {
        const std::string value = raw.get_header_value("Authorization");
        constexpr std::string_view prefix = "Bearer ";
        if (value.size() <= prefix.size() || value.compare(0, prefix.size(), prefix) != 0)
            return {};
        return value.substr(prefix.size());
    }
    // The n-th capture of the route pattern (1-based).
    std::string pathPart(std::size_t n) const {
        return n < m_raw.matches.size() ? m_raw.matches[n].str() : "";
    }

private:
    const httplib::Request& m_raw;
    Json m_body;
    std::optional<Caller> m_caller;
};

struct ApiResponse {
    int status = 200;
    Json body = Json::object();

    static ApiResponse ok(Json body) { return {200, std::move(body)}; }
    static ApiResponse created(Json body) { return {201, std::move(body)}; }
};

/*
 * Puts one wrapper around the handlers it registers with the HTTP server. For a request the
 * wrapper checks access, resolves the caller where the route needs one, decodes the body, runs the
 * handler and writes its answer as JSON. Refusals thrown on the way become their own status and
 * other exceptions a 500, so handlers can simply throw. The verb methods add "/api" and end in
 * route, which picks the server's registration call.
 */
#include "api_router.h"

#include "api_error.h"
#include "database.h"
#include "json_body.h"
#include "token_service.h"
#include "user_directory.h"

#include <algorithm>
#include <charconv>
#include <iostream>

namespace {
// The whole text must be a number above 0: "12a", "0", an empty text and a value too large for 64
// bits give nothing.
std::optional<std::int64_t> parseId(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

// The last form is how an IPv4 loopback client appears on an IPv6 socket.
bool isLoopback(const std::string& address) {
    return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

Caller resolveCaller(const httplib::Request& req, ServiceContext& context, Access access) {
    const std::optional<TokenOwner> owner = context.tokens.authenticate(ApiRequest::bearerToken(req));
    if (!owner)
        throw ApiError::unauthorized();
    Caller caller;
    caller.userId = owner->userId;
    caller.tokenId = owner->tokenId;
    caller.storeIds = UserDirectory(context.db).storeIds(owner->userId);
    if (caller.storeIds.empty())
        throw ApiError::forbidden("当前账号没有可用的门店，请联系管理员");
    // The first store is the default when no header is sent.
    caller.storeId = caller.storeIds.front();

    const std::string header = req.get_header_value("X-Store-Id");
    if (header.empty())
        return caller;
    const std::optional<std::int64_t> wanted = parseId(header);
    // With stores 3 and 5, a header of 5 selects 5. A header of 9 or "abc" leaves a SignedIn route
    // on store 3, while a StoreScoped route refuses with 403.
    const bool permitted =
        wanted && std::find(caller.storeIds.begin(), caller.storeIds.end(), *wanted) != caller.storeIds.end();
    if (permitted)
        caller.storeId = *wanted;
    else if (access == Access::StoreScoped)
        throw ApiError::forbidden("无权访问该门店的数据");
    return caller;
}
} // namespace

void writeJson(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    // Invalid UTF-8 is replaced instead of making dump throw. That matters because the catch
    // blocks in wrap also answer through here.
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

ApiRouter::ApiRouter(httplib::Server& server, ServiceContext& context)
    : m_server(server)
    , m_context(context) {}

void ApiRouter::get(const std::string& pattern, Access access, ApiHandler handler) {
    route("GET", "/api" + pattern, access, std::move(handler));
}

void ApiRouter::post(const std::string& pattern, Access access, ApiHandler handler) {
    route("POST", "/api" + pattern, access, std::move(handler));
}

void ApiRouter::put(const std::string& pattern, Access access, ApiHandler handler) {
    route("PUT", "/api" + pattern, access, std::move(handler));
}

void ApiRouter::patch(const std::string& pattern, Access access, ApiHandler handler) {
    route("PATCH", "/api" + pattern, access, std::move(handler));
}

void ApiRouter::del(const std::string& pattern, Access access, ApiHandler handler) {
    route("DELETE", "/api" + pattern, access, std::move(handler));
}

// A method name other than these five registers nothing and reports nothing.
void ApiRouter::route(const std::string& method, const std::string& absolutePattern, Access access,
                      ApiHandler handler) {
    const bool readsBody = method == "POST" || method == "PUT" || method == "PATCH";
    auto wrapped = wrap(access, std::move(handler), readsBody);
    if (method == "GET")
        m_server.Get(absolutePattern, wrapped);
    else if (method == "POST")
        m_server.Post(absolutePattern, wrapped);
    else if (method == "PUT")
        m_server.Put(absolutePattern, wrapped);
    else if (method == "PATCH")
        m_server.Patch(absolutePattern, wrapped);
    else if (method == "DELETE")
        m_server.Delete(absolutePattern, wrapped);
}

// The returned handler captures this, so the router must outlive the server's use of it.
httplib::Server::Handler ApiRouter::wrap(Access access, ApiHandler handler, bool readsBody) {
    return [this, access, handler = std::move(handler), readsBody](const httplib::Request& req,
                                                                   httplib::Response& res) {
        try {
            if (access == Access::Loopback && !isLoopback(req.remote_addr))
                throw ApiError::forbidden("开发接口只接受本机访问");
            std::optional<Caller> caller;
            // On Public and Loopback routes the caller stays empty, so their handlers must not
            // call request.caller() without testing hasCaller().
            if (access == Access::SignedIn || access == Access::StoreScoped)
                caller = resolveCaller(req, m_context, access);
            // Parsed after the access checks, so a refused caller gets a 401 or 403 even when the
            // body is malformed.
            Json body = readsBody ? JsonBody::parse(req.body) : Json::object();
            const ApiRequest request(req, std::move(body), std::move(caller));
            const ApiResponse response = handler(request);
            writeJson(res, response.status, response.body);
        } catch (const ApiError& e) {
            // Must come before the std::exception handler, which would also catch ApiError and
            // turn it into a 500.
            writeJson(res, e.status(), e.toJson());
        } catch (const std::exception& e) {
            // The details go to the log; the client gets a general message.
            std::cerr << "erp-devserver: " << req.method << ' ' << req.path << " failed: " << e.what()
                      << std::endl;
            writeJson(res, 500, Json{{"message", "服务器内部错误"}});
        }
    };
}

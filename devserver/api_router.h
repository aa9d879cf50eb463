#pragma once

#include "api_request.h"
#include "service_context.h"

#include <httplib.h>

#include <functional>
#include <string>

enum class Access {
    Public,      // no token needed
    SignedIn,    // a valid token; X-Store-Id picks the store when it is one of the user's
    StoreScoped, // a valid token and, when sent, an X-Store-Id that is one of the user's stores
    Loopback,    // development API: callers on this machine only
};

using ApiHandler = std::function<ApiResponse(const ApiRequest&)>;

// Registers handlers under "/api" (or as given for the development API) and
// gives each one the same treatment: JSON body decoding, token and store checks,
// and turning ApiError and unexpected failures into JSON answers.
class ApiRouter {
public:
    ApiRouter(httplib::Server& server, ServiceContext& context);

    // `pattern` is relative to "/api" and may hold regex captures, e.g. "/products/(\\d+)".
    void get(const std::string& pattern, Access access, ApiHandler handler);
    void post(const std::string& pattern, Access access, ApiHandler handler);
    void put(const std::string& pattern, Access access, ApiHandler handler);
    void patch(const std::string& pattern, Access access, ApiHandler handler);
    void del(const std::string& pattern, Access access, ApiHandler handler);

    // Same, with an absolute path (the development API lives outside "/api").
    void route(const std::string& method, const std::string& absolutePattern, Access access,
               ApiHandler handler);

    ServiceContext& context() { return m_context; }

    static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

private:
    httplib::Server::Handler wrap(Access access, ApiHandler handler, bool readsBody);

    httplib::Server& m_server;
    ServiceContext& m_context;
};

// Writes a JSON answer with the service's content type.
void writeJson(httplib::Response& res, int status, const Json& body);

// The development API: fault injection and token expiry, outside "/api" and
// for callers on this machine only.
#include "routes.h"

#include "../api_error.h"
#include "../api_router.h"
#include "../fault_injector.h"
#include "../token_service.h"

namespace {
// Lets a local caller steer two shared services of the ServiceContext, the fault injector and the
// token service. The handlers hold the context by reference, so it must outlive the router that
// keeps them. Expiring tokens acts on the same token service that signing in and renewal use, so
// its effect outlasts the request that asked for it.
Json faultList(const FaultInjector& faults) {
    Json rows = Json::array();
    for (const Fault& f : faults.list())
        rows.push_back(f.toJson());
    return rows;
}
} // namespace

void registerDevRoutes(ApiRouter& router) {
    ServiceContext& context = router.context();
    router.route("POST", "/__dev/faults", Access::Loopback, [&context](const ApiRequest& r) {
        const Fault fault = context.faults.add(Fault::fromJson(r.body()));
        return ApiResponse::created(Json{{"data", fault.toJson()}});
    });
    router.route("GET", "/__dev/faults", Access::Loopback, [&context](const ApiRequest&) {
        return ApiResponse::ok(Json{{"data", faultList(context.faults)}});
    });
    router.route("DELETE", "/__dev/faults", Access::Loopback, [&context](const ApiRequest&) {
        context.faults.clear();
        return ApiResponse::ok(Json{{"message", "已清除全部故障"}});
    });
    // The pattern stops at 18 digits because the largest signed 64-bit number,
    // 9223372036854775807, has 19, so std::stoll cannot overflow on what is captured.
    router.route("DELETE", R"(/__dev/faults/(\d{1,18}))", Access::Loopback, [&context](const ApiRequest& r) {
        if (!context.faults.remove(std::stoll(r.pathPart(1))))
            throw ApiError::notFound("没有这个故障");
        return ApiResponse::ok(Json{{"message", "已清除"}});
    });
    router.route("POST", "/__dev/expire-tokens", Access::Loopback, [&context](const ApiRequest&) {
        const int expired = context.tokens.expireAll();
        return ApiResponse::ok(Json{{"message", "令牌已全部过期"}, {"expired", expired}});
    });
}

// Signing in and out, the bootstrap profile and token renewal.
#include "routes.h"

#include "../api_error.h"
#include "../api_router.h"
#include "../password_hasher.h"
#include "../token_service.h"
#include "../user_directory.h"

namespace {
// Handles the life of a session: signing in checks the input, the account and its stores and then
// issues a token, and renewal and signing out work on that token through the shared token service.
// The readers below collect their complaints in one ValidationErrors and return a value even when
// they add one. Their results may therefore be used only after throwIfAny has passed.
constexpr std::size_t kMaxAccountBytes = 100;
constexpr std::size_t kMaxPasswordBytes = 200;

// Blank text gives an empty string, which readAccount then reports as missing.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The terminal sends the account under both "account" and "email".
std::string readAccount(const Json& body, ValidationErrors& errors) {
    const Json* value = nullptr;
    for (const char* key : {"account", "email"}) {
        // The first key with a non-null value wins: a null "account" falls through to "email", but
        // an "account" of the wrong type is an error even if "email" is good. Errors are filed
        // under "account" in both cases.
        if (body.contains(key) && !body[key].is_null()) {
            value = &body[key];
            break;
        }
    }
    if (!value) {
        errors.add("account", "请输入账号");
        return {};
    }
    if (!value->is_string()) {
        errors.add("account", "账号必须是文本");
        return {};
    }
    const std::string account = trimmed(value->get<std::string>());
    if (account.empty())
        errors.add("account", "请输入账号");
    else if (account.size() > kMaxAccountBytes)
        errors.add("account", "账号过长");
    return account;
}

std::string readPassword(const Json& body, ValidationErrors& errors) {
    if (!body.contains("password") || body["password"].is_null()) {
        errors.add("password", "请输入密码");
        return {};
    }
    if (!body["password"].is_string()) {
        errors.add("password", "密码必须是文本");
        return {};
    }
    // Taken as sent, without trimming, because blanks can be part of a password; one made only of
    // blanks passes this check.
    const std::string password = body["password"].get<std::string>();
    if (password.empty())
        errors.add("password", "请输入密码");
    else if (password.size() > kMaxPasswordBytes)
        errors.add("password", "密码过长");
    return password;
}

std::string readDeviceName(const Json& body, ValidationErrors& errors) {
    // The device name is optional, so a missing or null one adds no error and comes back empty.
    if (!body.contains("device_name") || body["device_name"].is_null())
        return {};
    if (!body["device_name"].is_string() || body["device_name"].get<std::string>().size() > 100) {
        errors.add("device_name", "设备名称必须是 100 字以内的文本");
        return {};
    }
    return body["device_name"].get<std::string>();
}

// Shared by login and refresh so that both describe a token with the same keys; login adds its
// profile to this object.
Json tokenAnswer(const TokenGrant& grant) {
    Json body = Json::object();
    body["token"] = grant.token;
    body["token_type"] = "Bearer";
    body["expires_in"] = grant.expiresIn;
    return body;
}

ApiResponse login(ServiceContext& context, const ApiRequest& request) {
    ValidationErrors errors;
    const std::string account = readAccount(request.body(), errors);
    const std::string password = readPassword(request.body(), errors);
    const std::string device = readDeviceName(request.body(), errors);
    // Thrown only after all three readers have run, so one answer can name every bad field.
    errors.throwIfAny();

    UserDirectory users(context.db);
    const std::optional<UserAccount> user = users.findAccount(account);
    if (!user) {
        PasswordHasher::burn(password);
        // The same status, text and field as for a wrong password, so the answer does not tell
        // whether the account exists. Change the two together.
        throw ApiError(422, "账号或密码错误", Json{{"password", Json::array({"账号或密码错误"})}});
    }
    if (!PasswordHasher::verify(password, user->passwordHash))
        throw ApiError(422, "账号或密码错误", Json{{"password", Json::array({"账号或密码错误"})}});
    // Comes after the password check, so only a caller who knows the password learns that the
    // account is disabled.
    if (!user->active)
        throw ApiError::forbidden("该账号已停用，请联系管理员");
    const std::vector<std::int64_t> stores = users.storeIds(user->id);
    // Also guards stores.front() below, which is undefined on an empty vector.
    if (stores.empty())
        throw ApiError::forbidden("当前账号没有可用的门店，请联系管理员");

    // Issued after the last refusal above, so a rejected sign-in leaves no token behind.
    Json body = tokenAnswer(context.tokens.issue(user->id, device.empty() ? "unknown" : device));
    body["message"] = "登录成功";
    body["user"] = users.userJson(user->id);
    body["enterprise"] = users.enterpriseJson(user->id);
    body["stores"] = users.storesJson(user->id);
    body["current_store"] = users.storeJson(stores.front());
    body["permissions"] = users.permissions(user->id);
    body["enabled_plugins"] = users.industryPlugins(user->id);
    return ApiResponse::ok(std::move(body));
}

ApiResponse bootstrap(ServiceContext& context, const ApiRequest& request) {
    UserDirectory users(context.db);
    const Caller& caller = request.caller();
    const std::vector<std::string> plugins = users.industryPlugins(caller.userId);
    const Json enterprise = users.enterpriseJson(caller.userId);

    Json data = Json::object();
    data["user"] = users.userJson(caller.userId);
    data["enterprise"] = enterprise;
    data["stores"] = users.storesJson(caller.userId);
    data["current_store"] = users.storeJson(caller.storeId);
    // Here the permissions are an object with "names" and "all", while login answers with the bare
    // list; a client has to read the two differently.
    data["permissions"] = Json{{"names", users.permissions(caller.userId)}, {"all", false}};
    data["enabled_plugins"] = plugins;
    data["industry_modules"] =
        Json{{"industry", enterprise.is_object() ? enterprise["industry"] : Json()}, {"plugins", plugins}};
    return ApiResponse::ok(Json{{"data", std::move(data)}});
}

ApiResponse refresh(ServiceContext& context, const ApiRequest& request) {
    // Uses the raw token from the request rather than request.caller(), because the route is
    // public and an expired token has to get this far.
    const std::optional<TokenGrant> grant = context.tokens.refresh(request.bearerToken());
    if (!grant)
        throw ApiError::unauthorized();
    return ApiResponse::ok(tokenAnswer(*grant));
}

ApiResponse logout(ServiceContext& context, const ApiRequest& request) {
    // Passes on the id of the token this request came with, not the user id.
    context.tokens.revoke(request.caller().tokenId);
    return ApiResponse::ok(Json{{"message", "已退出登录"}});
}
} // namespace

void registerSessionRoutes(ApiRouter& router) {
    ServiceContext& context = router.context();
    router.post("/login", Access::Public, [&context](const ApiRequest& r) { return login(context, r); });
    router.get("/desktop/bootstrap", Access::SignedIn,
               [&context](const ApiRequest& r) { return bootstrap(context, r); });
    // Renewal is asked for once the token has expired, so it checks the token itself.
    router.post("/refresh", Access::Public, [&context](const ApiRequest& r) { return refresh(context, r); });
    router.post("/logout", Access::SignedIn, [&context](const ApiRequest& r) { return logout(context, r); });
}

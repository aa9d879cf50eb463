#include "fault_injector.h"

#include "api_error.h"

#include <algorithm>
#include <cctype>

namespace {
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// "/login" and "/api/login" name the same endpoint.
std::string normalisePath(const std::string& path) {
    if (path.empty() || path == "*")
        return {};
    std::string p = path.front() == '/' ? path : "/" + path;
    if (p != "/api" && p.rfind("/api/", 0) != 0 && p != "/api*")
        p = "/api" + p;
    return p;
}

struct ActionName {
    Fault::Action action;
    const char* name;
};
constexpr ActionName kActionNames[] = {
    {Fault::Action::Status, "status"},
    {Fault::Action::Stall, "stall"},
    {Fault::Action::Drop, "drop"},
    {Fault::Action::ApplyThenDrop, "apply_then_drop"},
    {Fault::Action::ApplyThenStatus, "apply_then_status"},
    {Fault::Action::ApplyThenHtml, "apply_then_html"},
    {Fault::Action::Truncate, "truncate"},
};

const char* actionName(Fault::Action action) {
    for (const ActionName& entry : kActionNames)
        if (entry.action == action)
            return entry.name;
    return "status";
}

std::optional<Fault::Action> actionNamed(const std::string& name) {
    for (const ActionName& entry : kActionNames)
        if (name == entry.name)
            return entry.action;
    return std::nullopt;
}

int readInt(const Json& json, const char* key, int min, int max, const std::string& message,
            ValidationErrors& errors, int fallback) {
    if (!json.contains(key) || json[key].is_null())
        return fallback;
    const Json& v = json[key];
    if (!v.is_number_integer() || v.get<std::int64_t>() < min || v.get<std::int64_t>() > max) {
        errors.add(key, message);
        return fallback;
    }
    return static_cast<int>(v.get<std::int64_t>());
}
} // namespace

bool Fault::actsAfterServing() const {
    return action == Action::ApplyThenDrop || action == Action::ApplyThenStatus ||
           action == Action::ApplyThenHtml || action == Action::Truncate;
}

bool Fault::matches(const std::string& requestMethod, const std::string& requestPath) const {
    if (!method.empty() && method != requestMethod)
        return false;
    if (path.empty())
        return true;
    if (path.back() == '*')
        return requestPath.compare(0, path.size() - 1, path, 0, path.size() - 1) == 0;
    return requestPath == path;
}

Json Fault::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["method"] = method.empty() ? Json() : Json(method);
    j["path"] = path.empty() ? Json() : Json(path);
    j["action"] = actionName(action);
    j["status"] = status == 0 ? Json() : Json(status);
    j["ms"] = action == Action::Stall ? Json(ms) : Json();
    j["count"] = remaining;
    j["body"] = body ? *body : Json();
    return j;
}

Fault Fault::fromJson(const Json& json) {
    ValidationErrors errors;
    Fault f;
    if (json.contains("path") && !json["path"].is_null()) {
        if (!json["path"].is_string() || json["path"].get<std::string>().size() > 512)
            errors.add("path", "path 必须是接口路径文本");
        else
            f.path = normalisePath(json["path"].get<std::string>());
    }
    if (json.contains("method") && !json["method"].is_null()) {
        static const std::vector<std::string> methods{"GET", "POST", "PUT", "PATCH", "DELETE"};
        const std::string m =
            json["method"].is_string() ? upper(json["method"].get<std::string>()) : std::string();
        if (std::find(methods.begin(), methods.end(), m) == methods.end())
            errors.add("method", "method 只能是 GET、POST、PUT、PATCH 或 DELETE");
        else
            f.method = m;
    }
    f.status = readInt(json, "status", 100, 599, "status 必须是 100 到 599 之间的整数", errors, 0);
    f.remaining = readInt(json, "count", 1, 1000000, "count 必须是正整数", errors, 1);

    const bool statusGiven = json.contains("status") && !json["status"].is_null();
    if (json.contains("action") && !json["action"].is_null()) {
        const std::optional<Action> named =
            json["action"].is_string() ? actionNamed(json["action"].get<std::string>()) : std::nullopt;
        if (named)
            f.action = *named;
        else
            errors.add(
                "action",
                "action 只能是 status、stall、drop、apply_then_drop、apply_then_status、apply_then_html 或 "
                "truncate");
    }
    switch (f.action) {
    case Action::Stall:
        f.ms = readInt(json, "ms", 0, 600000, "ms 必须是 0 到 600000 之间的整数", errors, 30000);
        break;
    case Action::Status:
        if (!statusGiven)
            errors.add("status", "请指定要返回的 status");
        break;
    case Action::ApplyThenStatus:
        if (!statusGiven)
            f.status = 504;
        break;
    case Action::ApplyThenHtml:
        if (!statusGiven)
            f.status = 200;
        break;
    case Action::Drop:
    case Action::ApplyThenDrop:
    case Action::Truncate:
        break;
    }
    if (json.contains("body") && !json["body"].is_null())
        f.body = json["body"];
    errors.throwIfAny();
    return f;
}

Fault FaultInjector::add(Fault fault) {
    std::lock_guard lock(m_mutex);
    fault.id = m_nextId++;
    m_faults.push_back(fault);
    return fault;
}

std::optional<Fault> FaultInjector::take(const std::string& method, const std::string& path) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!it->matches(method, path))
            continue;
        Fault taken = *it;
        if (--it->remaining <= 0)
            m_faults.erase(it);
        return taken;
    }
    return std::nullopt;
}

std::vector<Fault> FaultInjector::list() const {
    std::lock_guard lock(m_mutex);
    return m_faults;
}

bool FaultInjector::remove(std::int64_t id) {
    std::lock_guard lock(m_mutex);
    const auto it =
        std::find_if(m_faults.begin(), m_faults.end(), [id](const Fault& f) { return f.id == id; });
    if (it == m_faults.end())
        return false;
    m_faults.erase(it);
    return true;
}

void FaultInjector::clear() {
    {
        std::lock_guard lock(m_mutex);
        m_faults.clear();
        ++m_generation;
    }
    m_wake.notify_all();
}

void FaultInjector::stall(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    const std::uint64_t generation = m_generation;
    m_wake.wait_for(lock, duration, [&] { return m_shutdown || m_generation != generation; });
}

void FaultInjector::shutdown() {
    {
        std::lock_guard lock(m_mutex);
        m_shutdown = true;
    }
    m_wake.notify_all();
}

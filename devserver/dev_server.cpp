#include "dev_server.h"

#include "connection_dropper.h"
#include "database.h"
#include "password_hasher.h"
#include "routes/routes.h"
#include "schema_migrations.h"
#include "user_directory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

namespace {
constexpr int kWorkerThreads = 16;

bool isApiPath(const std::string& path) {
    return path == "/api" || path.rfind("/api/", 0) == 0;
}

std::string defaultMessage(int status) {
    switch (status) {
    case 400:
        return "请求格式不正确";
    case 401:
        return "未登录或登录已过期，请重新登录";
    case 403:
        return "没有操作权限";
    case 404:
        return "接口或资源不存在";
    case 405:
        return "不支持该请求方法";
    case 409:
        return "该操作已执行，请勿重复提交";
    case 413:
        return "请求体过大";
    case 414:
        return "请求地址过长";
    case 422:
        return "提交的数据有误";
    case 429:
        return "请求过于频繁，请稍后再试";
    default:
        break;
    }
    if (status >= 500)
        return "服务器内部错误";
    return "请求失败";
}

// The header that marks an injected answer; the error page handler leaves those alone.
constexpr const char* kFaultHeader = "X-Dev-Fault";

// A fault that spoils the answer after the request was served. httplib runs
// the pre-routing handler, the route and the post-routing handler of one
// request one after the other on the same worker thread, so the fault taken
// before routing waits here for the answer.
thread_local std::optional<Fault> t_faultAfterServing;

// What a captive portal or a misconfigured proxy answers instead of the service.
constexpr const char* kPortalPage =
    "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>网络认证</title></head>\n"
    "<body><h1>请先登录无线网络</h1><p>认证通过后即可访问互联网。</p></body></html>\n";

// Replaces the answer's body after httplib has set its length (and maybe
// compressed it): the headers that describe the old body go with it.
void replaceBody(httplib::Response& res, std::string body, const std::string& contentType) {
    res.headers.erase("Content-Length");
    res.headers.erase("Content-Encoding");
    res.headers.erase("Content-Type");
    res.set_header("Content-Type", contentType);
    res.set_header("Content-Length", std::to_string(body.size()));
    res.body = std::move(body);
}

void writeFault(httplib::Response& res, const Fault& fault) {
    res.status = fault.status;
    res.set_header(kFaultHeader, std::to_string(fault.id));
    // The request body was not read; the client must not send another request on this connection.
    res.set_header("Connection", "close");
    if (!fault.body)
        writeJson(res, fault.status,
                  fault.status >= 400 ? Json{{"message", defaultMessage(fault.status)}} : Json::object());
    else if (fault.body->is_string())
        res.set_content(fault.body->get<std::string>(), "text/plain; charset=utf-8");
    else
        writeJson(res, fault.status, *fault.body);
}

// The answer to a request that was served, spoilt as `fault` says.
void spoilAnswer(const httplib::Request& req, httplib::Response& res, const Fault& fault) {
    res.headers.erase("Connection");
    res.headers.erase("Keep-Alive");
    res.set_header("Connection", "close");
    res.set_header(kFaultHeader, std::to_string(fault.id));
    switch (fault.action) {
    case Fault::Action::ApplyThenDrop:
        ConnectionDropper::drop(req.remote_addr, req.remote_port, req.local_port);
        break;
    case Fault::Action::ApplyThenStatus: {
        res.status = fault.status;
        Json body = fault.body ? *fault.body : Json{{"message", defaultMessage(fault.status)}};
        if (body.is_string())
            replaceBody(res, body.get<std::string>(), "text/plain; charset=utf-8");
        else
            replaceBody(res, body.dump(-1, ' ', false, Json::error_handler_t::replace),
                        "application/json; charset=utf-8");
        break;
    }
    case Fault::Action::ApplyThenHtml:
        res.status = fault.status;
        replaceBody(res, fault.body && fault.body->is_string() ? fault.body->get<std::string>() : kPortalPage,
                    "text/html; charset=utf-8");
        break;
    case Fault::Action::Truncate: {
        // The real answer's length is announced; half of it (or, for an answer
        // of less than two bytes, one byte less than announced) is sent.
        std::string whole = std::move(res.body);
        const std::size_t announced = std::max<std::size_t>(whole.size(), 1);
        const auto part = std::make_shared<std::string>(whole.substr(0, whole.size() / 2));
        if (part->size() >= announced)
            part->resize(announced - 1);
        const std::string contentType = res.get_header_value("Content-Type");
        res.body.clear();
        res.headers.erase("Content-Length");
        res.headers.erase("Content-Type");
        res.set_header("Content-Length", std::to_string(announced));
        // A provider that refuses to go on makes httplib close the connection.
        res.set_content_provider(
            announced, contentType, [part](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (offset >= part->size())
                    return false;
                sink.write(part->data() + offset, std::min(length, part->size() - offset));
                return true;
            });
        break;
    }
    case Fault::Action::Status:
    case Fault::Action::Stall:
    case Fault::Action::Drop:
        break;
    }
}
} // namespace

DevServer::DevServer(ServerOptions options)
    : m_options(std::move(options)) {
    std::filesystem::create_directories(m_options.dataDir);
    m_databasePath = (std::filesystem::path(m_options.dataDir) / kDatabaseFile).string();
    m_db = std::make_unique<Database>(m_databasePath);

    const std::string passwordHash = PasswordHasher::hash(m_options.demoPassword);
    m_seededNow = SchemaMigrations::apply(*m_db, {m_options.demoAccount, passwordHash});
    // The printed password is always the one that works, also for a folder seeded earlier.
    UserDirectory(*m_db).setPassword(m_options.demoAccount, passwordHash);

    m_tokens = std::make_unique<TokenService>(*m_db, std::chrono::seconds(m_options.tokenLifetimeSeconds));
    m_context = std::make_unique<ServiceContext>(ServiceContext{*m_db, *m_tokens, m_faults});
    m_router = std::make_unique<ApiRouter>(m_server, *m_context);

    m_server.new_task_queue = [] {
        return new httplib::ThreadPool(kWorkerThreads);
    };
    m_server.set_payload_max_length(ApiRouter::kMaxBodyBytes);
    m_server.set_keep_alive_timeout(2);
    if (m_options.logRequests) {
        m_server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::printf("%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
            std::fflush(stdout);
        });
    }
    installFaultInjection();
    installErrorAnswers();
    registerRoutes();
}

DevServer::~DevServer() = default;

void DevServer::registerRoutes() {
    registerSessionRoutes(*m_router);
    registerProductRoutes(*m_router);
    registerWarehouseRoutes(*m_router);
    registerStockRoutes(*m_router);
    registerStockCountRoutes(*m_router);
    registerPdaReceiptRoutes(*m_router);
    registerPdaPickRoutes(*m_router);
    registerPdaAdjustRoutes(*m_router);
    registerPdaReplenishRoutes(*m_router);
    registerPdaQueryRoutes(*m_router);
    registerPdaLocationRoutes(*m_router);
    registerReferenceRoutes(*m_router);
    registerPurchaseRoutes(*m_router);
    registerDevRoutes(*m_router);
}

void DevServer::installFaultInjection() {
    m_server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        using R = httplib::Server::HandlerResponse;
        if (!isApiPath(req.path))
            return R::Unhandled;
        const std::optional<Fault> fault = m_faults.take(req.method, req.path);
        if (!fault)
            return R::Unhandled;
        if (fault->actsAfterServing()) {
            t_faultAfterServing = fault;
            return R::Unhandled;
        }
        switch (fault->action) {
        case Fault::Action::Drop:
            ConnectionDropper::drop(req.remote_addr, req.remote_port, req.local_port);
            res.status = 500;
            res.set_header(kFaultHeader, std::to_string(fault->id));
            return R::Handled;
        case Fault::Action::Stall:
            m_faults.stall(std::chrono::milliseconds(fault->ms));
            if (fault->status == 0)
                return R::Unhandled;
            writeFault(res, *fault);
            return R::Handled;
        case Fault::Action::Status:
            writeFault(res, *fault);
            return R::Handled;
        default:
            return R::Unhandled;
        }
    });
    m_server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        // Also clears what a request that never reached its route left behind.
        const std::optional<Fault> fault = std::exchange(t_faultAfterServing, std::nullopt);
        if (fault)
            spoilAnswer(req, res, *fault);
    });
}

void DevServer::installErrorAnswers() {
    // Statuses the HTTP library sets itself (unknown path, body too large, ...)
    // still answer with JSON the client can read.
    m_server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty() || res.has_header(kFaultHeader))
                return httplib::Server::HandlerResponse::Unhandled;
            writeJson(res, res.status, Json{{"message", defaultMessage(res.status)}});
            return httplib::Server::HandlerResponse::Handled;
        }));
    m_server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        writeJson(res, 500, Json{{"message", defaultMessage(500)}});
    });
}

int DevServer::bind() {
    if (m_options.port == 0)
        return m_server.bind_to_any_port("127.0.0.1");
    return m_server.bind_to_port("127.0.0.1", m_options.port) ? m_options.port : -1;
}

bool DevServer::run() {
    return m_server.listen_after_bind();
}

void DevServer::stop() {
    m_faults.shutdown();
    m_server.stop();
}

#include "dev_server.h"

#include "connection_dropper.h"
#include "database.h"
#include "password_hasher.h"
#include "routes/routes.h"
#include "schema_migrations.h"
#include "user_directory.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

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
    registerPdaQueryRoutes(*m_router);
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
        }
        return R::Unhandled;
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

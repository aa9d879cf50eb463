#pragma once

#include "api_router.h"
#include "fault_injector.h"
#include "server_options.h"
#include "service_context.h"
#include "token_service.h"

#include <httplib.h>

#include <memory>
#include <string>

class Database;

// erp-devserver: the SQLite store, the routes, fault injection and the HTTP
// server, listening on 127.0.0.1 only.
class DevServer {
public:
    explicit DevServer(ServerOptions options);
    ~DevServer();

    // Binds 127.0.0.1 on the configured port (0: any free port) and gives the port.
    int bind();
    // Serves until stop(); gives false when serving failed.
    bool run();
    // Safe from any thread; cuts injected stalls short.
    void stop();

    const std::string& databasePath() const { return m_databasePath; }
    bool seededNow() const { return m_seededNow; }

    static constexpr const char* kDatabaseFile = "erp-devserver.sqlite";

private:
    void installFaultInjection();
    void installErrorAnswers();
    void registerRoutes();

    ServerOptions m_options;
    std::string m_databasePath;
    bool m_seededNow = false;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<TokenService> m_tokens;
    FaultInjector m_faults;
    httplib::Server m_server;
    std::unique_ptr<ServiceContext> m_context;
    std::unique_ptr<ApiRouter> m_router;
};

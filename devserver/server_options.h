#pragma once

#include <QStringList>

#include <optional>
#include <string>

// The command line of erp-devserver.
struct ServerOptions {
    int port = 8765; // 0: any free port
    std::string dataDir;
    int tokenLifetimeSeconds = 7200;
    std::string demoAccount = "demo";
    std::string demoPassword;
    bool logRequests = false;

    // Exits the process for --help and --version; gives nothing (after printing
    // why) when an option is missing or wrong.
    static std::optional<ServerOptions> parse(const QStringList& arguments);
};

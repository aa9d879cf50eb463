#include "dev_server.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <exception>
#include <pthread.h>
#include <thread>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[]) {
    // A client that hangs up mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // SIGINT/SIGTERM go to one waiting thread, which stops the server cleanly.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"erp-devserver"_s);
    QCoreApplication::setApplicationVersion(u"0.1"_s);
    const std::optional<ServerOptions> options = ServerOptions::parse(QCoreApplication::arguments());
    if (!options)
        return 2;

    try {
        DevServer server(*options);
        const int port = server.bind();
        if (port <= 0) {
            std::fprintf(stderr, "erp-devserver: cannot listen on 127.0.0.1:%d\n", options->port);
            return 1;
        }
        std::printf("erp-devserver: development stand-in of the ERP service\n");
        std::printf("  data:           %s%s\n", server.databasePath().c_str(),
                    server.seededNow() ? " (new, demo data seeded)" : "");
        std::printf("  demo account:   %s\n", options->demoAccount.c_str());
        std::printf("  password:       %s\n", options->demoPassword.c_str());
        std::printf("  token lifetime: %d s\n", options->tokenLifetimeSeconds);
        std::printf("  fault API:      http://127.0.0.1:%d/__dev/faults\n", port);
        std::printf("listening on http://127.0.0.1:%d/api\n", port);
        std::fflush(stdout);

        std::thread waiter([&server, &stopSignals] {
            int received = 0;
            sigwait(&stopSignals, &received);
            server.stop();
        });
        const bool ok = server.run();
        pthread_kill(waiter.native_handle(), SIGUSR1);
        waiter.join();
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erp-devserver: %s\n", e.what());
        return 1;
    }
}

#include "database.h"
#include "dev_server.h"
#include "seed_data.h"
#include "seed_documents.h"

#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <pthread.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
// "--NAME N" (or "--NAME=N"): a count taken out of the arguments before the
// other options are read. Gives 0 when absent and -1 when the value is bad.
int takeCount(QStringList& arguments, const QString& option) {
    const QString joined = option + u'=';
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString value;
        if (arguments.at(i) == option && i + 1 < arguments.size()) {
            value = arguments.at(i + 1);
            arguments.remove(i, 2);
        } else if (arguments.at(i).startsWith(joined)) {
            value = arguments.at(i).mid(joined.size());
            arguments.remove(i);
        } else {
            continue;
        }
        bool ok = false;
        const int count = value.toInt(&ok);
        return ok && count >= 0 && count <= 100000 ? count : -1;
    }
    return 0;
}
constexpr std::int64_t kCentralWarehouse = 1;
} // namespace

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
    QStringList arguments = QCoreApplication::arguments();
    // "--bulk-stock N": the central warehouse holds N more products in stock,
    // for trying lists longer than one page. "--bulk-picks N": N more pending
    // pick orders there, the k-th taking the k-th of those products, for
    // driving many completions (it stocks at least N of them). "--bulk-receipts
    // N": N receipts there ready to complete, the k-th receiving the k-th product.
    const int bulkStock = takeCount(arguments, u"--bulk-stock"_s);
    const int bulkPicks = takeCount(arguments, u"--bulk-picks"_s);
    const int bulkReceipts = takeCount(arguments, u"--bulk-receipts"_s);
    if (bulkStock < 0 || bulkPicks < 0 || bulkReceipts < 0) {
        std::fprintf(stderr,
                     "erp-devserver: --bulk-stock, --bulk-picks and --bulk-receipts take a number from 0 "
                     "to 100000\n");
        return 2;
    }
    const std::optional<ServerOptions> options = ServerOptions::parse(arguments);
    if (!options)
        return 2;

    try {
        DevServer server(*options);
        if (bulkStock > 0 || bulkPicks > 0 || bulkReceipts > 0) {
            Database db(server.databasePath());
            db.transaction([&](Database& tx) {
                SeedData::seedBulkStock(tx, kCentralWarehouse,
                                        std::max({bulkStock, bulkPicks, bulkReceipts}));
                SeedDocuments::seedBulkPicks(tx, kCentralWarehouse, bulkPicks);
                SeedDocuments::seedBulkReceipts(tx, kCentralWarehouse, bulkReceipts);
            });
        }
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

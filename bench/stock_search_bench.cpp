// What the stock query screen adds to a search: the time from the search
// action (the search button, with a keyword in the box) to the hits drawn on
// the real screen (offscreen), against the service's own answer to the same
// request through the same client, on a store holding N bulk products
// (100,000 unless given). Rounds take turns so that whatever else the machine
// does weighs on both alike.
#include "bench_common.h"

#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "screen_scope_fixture.h"

#include "screens/stock/stock_query_screen.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/async_list_view.h"
#include "toolkit/button.h"
#include "toolkit/navigator.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;
using bench::Clock;
using bench::median;
using bench::msSince;

namespace {

constexpr int kDefaultProducts = 100000;
constexpr int kRounds = 15;
constexpr double kTargetMs = 20;
// The most hits the service answers a search with.
constexpr int kServiceLimit = 50;

// Milliseconds for the service's answer to the search, as the client reads it.
double serviceAnswer(ErpApiClient& api, const QString& keyword) {
    const Clock::time_point start = Clock::now();
    const ApiResult<Json> answer =
        testsupport::awaitTask(api.get(u"/pda/stock/search"_s, {{u"keyword"_s, keyword}}), 120000);
    const double ms = msSince(start);
    if (answer.isFailure())
        qFatal("the service refused the search: %s", qPrintable(answer.error()->toString()));
    return ms;
}

// Milliseconds from the tap on the search button to the hits painted.
double screenSearch(Navigator& navigator, StockQueryScreen& screen, const QString& keyword,
                    int expectedRows) {
    screen.keywordBox()->setText(keyword);
    Q_EMIT screen.keywordBox()->textEdited(keyword);
    const Clock::time_point start = Clock::now();
    screen.searchButton()->click();
    // Sleeps between events: a busy wait would take the core the service
    // needs for its answer.
    while (screen.state().loading() || screen.list().shown() != AsyncListView::Shown::Rows)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Drawn now, not whenever the next frame would come.
    navigator.repaint();
    const double ms = msSince(start);
    if (screen.state().hits().rowCount() != expectedRows)
        qFatal("the screen shows %d hits for %s, not %d", screen.state().hits().rowCount(),
               qPrintable(keyword), expectedRows);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int products = argc > 1 ? std::atoi(argv[1]) : kDefaultProducts;
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);

    testsupport::DevServerProcess devserver({u"--bulk-stock"_s, QString::number(products)});
    if (!devserver.isRunning())
        qFatal("erp-devserver did not start: %s", qPrintable(devserver.output()));
    {
        ScreenScopeFixture f(devserver.baseUrl());
        if (!testsupport::signInToDevServer(f.api))
            qFatal("cannot sign in to erp-devserver");
        Navigator navigator;
        auto page = std::make_unique<StockQueryScreen>(f.scope);
        StockQueryScreen& screen = *page;
        navigator.setRoot(std::move(page));
        navigator.resize(360, 640);
        navigator.show();
        if (!QTest::qWaitForWindowExposed(&navigator))
            qFatal("the stock query screen was not exposed");

        struct Case {
            const char* what;
            QString keyword;
            int rows;
        };
        char last[16];
        std::snprintf(last, sizeof last, "%05d", products);
        const std::vector<Case> cases{
            {"a name shared by every bulk product", u"散装补货商品"_s, std::min(products, kServiceLimit)},
            {"the last bulk product by its code", u"BULK-"_s + QString::fromLatin1(last), 1},
        };
        std::printf(
            "stock search: %d bulk products in erp-devserver, screen offscreen, medians of %d rounds\n",
            products, kRounds);
        for (const Case& c : cases) {
            (void)serviceAnswer(f.api, c.keyword);
            (void)screenSearch(navigator, screen, c.keyword, c.rows);
            std::vector<double> service;
            std::vector<double> onScreen;
            for (int round = 0; round < kRounds; ++round) {
                service.push_back(serviceAnswer(f.api, c.keyword));
                onScreen.push_back(screenSearch(navigator, screen, c.keyword, c.rows));
            }
            const double added = median(onScreen) - median(service);
            std::printf(
                "%-40s service %8.2f ms   screen %8.2f ms   added %7.2f ms  (target <= %.0f ms: %s)\n",
                c.what, median(service), median(onScreen), added, kTargetMs,
                added <= kTargetMs ? "met" : "MISSED");
            std::fflush(stdout);
        }
    }
    return 0;
}

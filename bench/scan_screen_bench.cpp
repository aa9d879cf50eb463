// What the scan screen adds to a scan: a burst of 1,000 codes fired at the
// screen's state at once (as a wedge scanner faster than the store would) on
// a 20,000-product task, against the same 1,000 scans through the store's own
// path (findByCode + recordScan, one after the other). Rounds take turns so
// that whatever else the disk does weighs on both alike.
#include "bench_common.h"

#include "await_task.h"
#include "recording_scan_feedback.h"
#include "scripted_screen_host.h"
#include "test_engine.h"

#include "api/api_client.h"
#include "platform/sqlite_client.h"
#include "screens/stocktake/scan_screen_state.h"
#include "state/stocktake_session.h"
#include "util/fire_and_forget.h"
#include "util/json_num.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;
using bench::barcodeOf;
using bench::Clock;
using bench::median;
using bench::msSince;

namespace {

constexpr int kProducts = 20000;
constexpr int kBurst = 1000;
constexpr int kRounds = 5;
constexpr double kTarget = 1.5;

QStringList randomCodes(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, kProducts - 1);
    QStringList codes;
    for (int i = 0; i < count; ++i)
        codes << barcodeOf(pick(random));
    return codes;
}

// Milliseconds per scan through the store alone.
QCoro::Task<double> storePath(StocktakeSession& store, QStringList codes) {
    const Clock::time_point start = Clock::now();
    for (const QString& code : codes) {
        const std::optional<Json> found = co_await store.findByCode(code);
        const qint64 id = found ? jsonIntTruncOrNull(jsonAt(*found, "id")).value_or(0) : 0;
        if (id <= 0 || !(co_await store.recordScan(id, 1)))
            qFatal("the store lost %s", qPrintable(code));
    }
    co_return msSince(start) / double(codes.size());
}

// Milliseconds per scan when the whole burst is handed to the screen's state
// at once; done when the last scan has been acknowledged.
double screenPath(ScanScreenState& state, testsupport::RecordingScanFeedback& feedback,
                  const QStringList& codes) {
    feedback.played.clear();
    const Clock::time_point start = Clock::now();
    for (const QString& code : codes)
        fireAndForget(state.onCode(code));
    while (feedback.played.size() < codes.size())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double perScan = msSince(start) / double(codes.size());
    if (feedback.played.contains(u"error"_s))
        qFatal("the screen refused a listed code");
    if (state.recent().size() != ScanScreenState::kRecentLimit)
        qFatal("the recent list holds %d rows", int(state.recent().size()));
    return perScan;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testsupport::TestEngine engine;
    {
        ErpApiClient api(u"http://127.0.0.1:1/api"_s);
        StocktakeSession store(api, engine.messenger());
        testsupport::awaitTask(store.loadCounters());
        platform::SqliteClient client(engine.messenger());
        auto opened = testsupport::awaitTask(client.open(u"countwell.db"_s));
        if (!opened)
            qFatal("cannot open the database: %s", qPrintable(opened.error().message));
        testsupport::awaitTask(bench::fillProducts(*opened.value(), kProducts), 10 * 60 * 1000);
        testsupport::awaitTask(store.loadCounters());

        testsupport::ScriptedScreenHost host;
        testsupport::RecordingScanFeedback feedback;
        struct NoSheet : CountSheetHost {
            QCoro::Task<std::optional<double>> askCount(CountRequest) override { co_return std::nullopt; }
        } sheets;
        ScanScreenState state(store, host, sheets, feedback, PageFactory());

        std::printf(
            "scan screen: bursts of %d codes on a %d-product task, real sqlite (WAL, synchronous=FULL)\n",
            kBurst, kProducts);
        (void)testsupport::awaitTask(storePath(store, randomCodes(50, 1)));
        (void)screenPath(state, feedback, randomCodes(50, 2));
        std::vector<double> stores;
        std::vector<double> screens;
        for (int round = 0; round < kRounds; ++round) {
            stores.push_back(
                testsupport::awaitTask(storePath(store, randomCodes(kBurst, 10 + round)), 600000));
            screens.push_back(screenPath(state, feedback, randomCodes(kBurst, 20 + round)));
        }
        const double ratio = median(screens) / median(stores);
        std::printf("%-44s store %8.3f ms   screen %8.3f ms   ratio %5.2f  (target <= %.1fx: %s)\n",
                    "per scan, burst of 1000", median(stores), median(screens), ratio, kTarget,
                    ratio <= kTarget ? "met" : "MISSED");
        std::fflush(stdout);
        (void)testsupport::awaitTask(opened.value()->close());
        testsupport::awaitTask(store.dispose());
    }
    testsupport::drainChannels(engine.messenger());
    return 0;
}

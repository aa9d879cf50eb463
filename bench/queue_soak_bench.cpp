// The soak of the terminal's offline work at full size: 1,000 operations of
// every kind it keeps for later (pick and receipt completions, damage-outs,
// stocktake count uploads) against erp-devserver, under every fault in turn
// while the network goes down and up, then replayed; prints the tally and fails
// when any operation was booked twice, lost, said done when it was not, or left
// waiting.
// "bench_queue_soak N" runs N operations instead.
#include "queue_soak.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testsupport::QueueSoakOptions options;
    if (argc > 1)
        options.operations = std::max(2, std::atoi(argv[1]));
    const auto start = std::chrono::steady_clock::now();
    const testsupport::QueueSoakTally tally = testsupport::runQueueSoak(options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s  took %.1f s\n", tally.report().toUtf8().constData(), seconds);
    return tally.problemCount() == 0 ? 0 : 1;
}

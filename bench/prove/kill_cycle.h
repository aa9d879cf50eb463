#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace prove {

// Where a kill lands: in a burst of scans, in a count submission, or in a
// replay of the offline queue.
enum class Phase { scanBurst, submission, replay };
constexpr int kPhases = 3;

// What the kills came to, checked against the service's own books.
struct KillTally {
    int kills = 0;
    std::array<int, kPhases> killsIn{};
    int killsAfterTheStep = 0; // the step had finished when the kill came
    int cycles = 0;            // kills plus the unkilled runs that timed the steps

    int acknowledged = 0; // scans stored and operations kept, as the clerk was told
    int acknowledgedScans = 0;
    int found = 0;   // acknowledged work the service holds exactly once
    int toCheck = 0; // damage-outs given up for the clerk to check, held at most once
    int doubled = 0; // booked more often than acknowledged (a scan in flight may land once)
    int lost = 0;    // acknowledged and not booked
    int stuck = 0;   // rows left waiting, or a count never handed in
    QStringList problems;

    int problemCount() const { return doubled + lost + stuck; }
    QString report() const;
};

struct KillOptions {
    int kills = 100;
    unsigned seed = 20261217;
    QString workerProgram;
    bool verbose = false;
};

// Runs the kills against a fresh erp-devserver; needs a Qt application object.
KillTally runKills(const KillOptions& options);

} // namespace prove

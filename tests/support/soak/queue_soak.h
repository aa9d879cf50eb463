#pragma once

#include <QString>
#include <QStringList>

#include <map>

namespace testsupport {

// What a soak of the offline queue came to. Every operation ends in exactly
// one of the three good outcomes; anything else is a problem.
struct QueueSoakTally {
    int operations = 0;
    int picks = 0;
    int adjustments = 0;
    std::map<QString, int> faults; // first-try faults by name, "none" included

    // What the clerk heard at the time.
    int sentAtOnce = 0;
    int queued = 0;
    int refused = 0;

    // Good outcomes.
    int appliedOnce = 0;        // booked exactly once (stock moved once)
    int appliedAfterReplay = 0; // of those, the ones the queue finished
    int visiblyNotApplied = 0;  // not booked, and refused or given up in front of the clerk
    int visiblyToCheck = 0;     // an adjustment left for the clerk to check (given up, maybe created)

    // Problems.
    int bookedTwice = 0;    // stock moved more than once, or two documents
    int lostSilently = 0;   // not booked and nobody was told
    int saidDoneButNot = 0; // the clerk heard "done" and the service has nothing
    int leftPending = 0;    // still waiting in the queue after the network came back for good
    QStringList problems;   // the first few, described

    int problemCount() const { return bookedTwice + lostSilently + saidDoneButNot + leftPending; }
    QString report() const;
};

struct QueueSoakOptions {
    int operations = 1000;
    unsigned seed = 20261217;
};

// Sends `operations` pick completions and damage-outs, in turn, through the
// offline queue to a fresh erp-devserver, each first try under one of the
// faults in turn (none, 500, time-out, dropped before, dropped after booking,
// 409, 422); then brings the network back, with more faults on the first
// replays, and flushes until the queue settles. Checks every operation against
// the service's own books. Needs a running Qt application object.
QueueSoakTally runQueueSoak(const QueueSoakOptions& options);

} // namespace testsupport

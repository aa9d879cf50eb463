#pragma once

#include <QString>
#include <QStringList>

#include <map>

namespace testsupport {

// What a soak of the terminal's offline work came to. Every operation ends in
// exactly one of the good outcomes; anything else is a problem.
struct QueueSoakTally {
    int operations = 0;
    int picks = 0;
    int adjustments = 0;
    int receipts = 0;
    int counts = 0;
    std::map<QString, int> faults; // first-try faults by name, "none" and "network down" included
    int outages = 0;               // times the network went down

    // What the clerk heard at the time.
    int sentAtOnce = 0;
    int queued = 0; // kept for later (a count: stored and waiting for upload)
    int refused = 0;

    // Good outcomes.
    int appliedOnce = 0;                  // booked exactly once (stock moved once, count handed in once)
    int appliedAfterReplay = 0;           // of those, the ones the queue or the count upload finished
    std::map<QString, int> appliedByKind; // of those, by kind of operation
    int visiblyNotApplied = 0;            // not booked, and refused or given up in front of the clerk
    int visiblyToCheck = 0; // an adjustment left for the clerk to check (given up, maybe created)

    // Problems.
    int bookedTwice = 0;    // stock moved more than once, two documents, a count above the one made
    int lostSilently = 0;   // not booked and nobody was told
    int saidDoneButNot = 0; // the clerk heard "done" and the service has nothing
    int leftPending = 0;    // still waiting after the network came back for good
    QStringList problems;   // the first few, described

    int problemCount() const { return bookedTwice + lostSilently + saidDoneButNot + leftPending; }
    QString report() const;
};

struct QueueSoakOptions {
    int operations = 1000;
    unsigned seed = 20261217;
};

// Sends `operations` warehouse operations to a fresh erp-devserver, in turn a
// pick completion, a damage-out (creation and confirmation), a receipt
// completion and a stocktake count upload, each first try under one of the
// faults in turn (none, 500, time-out, dropped before, dropped after booking,
// 504 after booking, an HTML page after booking, 409, 422), while the network
// goes down and comes back at random (each time it comes back the queue and the
// stored counts are replayed, as the terminal does). Then brings the network
// back for good, with more faults and outages on the first replays, and
// replays until nothing moves. Checks every operation against the service's
// own books. Needs a running Qt application object.
QueueSoakTally runQueueSoak(const QueueSoakOptions& options);

} // namespace testsupport

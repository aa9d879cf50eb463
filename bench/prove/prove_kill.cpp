// The kill harness: proves that the terminal never loses or doubles work when
// it dies at any moment. It runs the terminal's real stores in a worker
// process (prove_worker) against a real erp-devserver and kills the worker with
// SIGKILL at a seeded random moment of a 200-scan burst, of a count
// submission, or of a replay of many queued operations; then starts it again
// on the same data folder, lets it upload everything, and checks the service's
// own books: every acknowledged scan counted, every acknowledged operation
// booked exactly once, nothing left waiting. Damage-outs whose creation may
// have landed are given up for the clerk to check: those are counted apart and
// must be held at most once.
//
//   prove_kill [--kills N] [--seed S] [--verbose]
//
// Prints the tally; exits 1 when anything was doubled, lost or stuck.
#include "kill_cycle.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    prove::KillOptions options;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == u"--kills"_s && i + 1 < arguments.size())
            options.kills = std::max(0, arguments.at(++i).toInt());
        else if (argument == u"--seed"_s && i + 1 < arguments.size())
            options.seed = arguments.at(++i).toUInt();
        else if (argument == u"--verbose"_s)
            options.verbose = true;
        else {
            std::fprintf(stderr, "usage: prove_kill [--kills N] [--seed S] [--verbose]\n");
            return 2;
        }
    }
    options.workerProgram = QDir(QCoreApplication::applicationDirPath()).filePath(u"prove_worker"_s);
    const auto start = std::chrono::steady_clock::now();
    const prove::KillTally tally = prove::runKills(options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s  seed %u, took %.1f s\n", tally.report().toUtf8().constData(), options.seed, seconds);
    return tally.problemCount() == 0 ? 0 : 1;
}

/*
 * Kills a worker process with SIGKILL in the middle of a step and checks that what it had
 * acknowledged is in the service's books exactly once. One dev server runs for the whole harness,
 * and each cycle starts the worker in a fresh data folder, reads the lines it prints, then starts
 * it again on the same folder in settle mode. The lines of the first run say what was promised,
 * and rows read from the server's database file say what is held. The two are compared per product
 * or per operation, and the differences add up in one tally. The stock baseline and the step
 * timings have to be taken before the first kill, as later cycles rest on both.
 */
#include "kill_cycle.h"

#include "await_task.h"
#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "service_books.h"

#include "api/api_client.h"
#include "util/json_num.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::awaitTask;
using testsupport::BookRow;
using testsupport::readServiceBooks;
using Clock = std::chrono::steady_clock;

namespace prove {
namespace {

constexpr qint64 kWarehouse = 1;
constexpr int kBurstScans = 200;
constexpr int kScansBeforeSubmit = 30;
// Products BULK-00001 to BULK-00012 are kept for count tasks. Replay operations start at number
// 13, so the two kinds of cycle do not share a product.
constexpr int kCountedProducts = 12;
constexpr int kEachKindPerReplay = 3; // receipts, picks, damage-outs, confirmations
constexpr int kOperationsPerReplay = 4 * kEachKindPerReplay;
// Limit for a single worker run, here 180 seconds, counted from its start and not from the step's
// trigger line.
constexpr int kWorkerTimeoutMs = 180000;

// One run of the worker: every line it wrote, and whether it was killed.
struct WorkerRun {
    QStringList lines;
    // Set when the planned kill was carried out. A worker killed for running past the time limit
    // leaves it false.
    bool killed = false;
    // Stays false in runs without a planned kill, even when the step's end line was seen.
    bool finishedBeforeKill = false;
    double stepMs = -1; // from the trigger line to the step's end line, when both came
};

// What the worker's lines say was acknowledged.
struct Acknowledged {
    std::map<qint64, int> scans;    // product → scans stored
    std::optional<qint64> inFlight; // a scan tried and not acknowledged
    std::set<QString> operations;   // kept (or sent) operations, as given to the worker
};

// Reads the worker's lines in order. "try 7" marks product 7 as in flight, and the next "scan"
// line counts its own product and clears the mark. With "try 7", "scan 7", "try 9" and then the
// kill, the result is one scan of product 7 and product 9 in flight. Operations go into a set, so
// one reported as both queued and sent counts once.
Acknowledged acknowledgedIn(const QStringList& lines) {
    Acknowledged out;
    for (const QString& line : lines) {
        if (line.startsWith(u"try "_s)) {
            out.inFlight = line.mid(4).toLongLong();
        } else if (line.startsWith(u"scan "_s)) {
            ++out.scans[line.mid(5).toLongLong()];
            out.inFlight.reset();
        } else if (line.startsWith(u"queued "_s) || line.startsWith(u"sent "_s)) {
            out.operations.insert(line.section(u' ', 1));
        }
    }
    return out;
}

// Lets the system choose a loopback port by listening on port 0, then closes it again, which
// leaves a URL with no listener of ours behind it. Replay cycles hand it to the worker as the dead
// address.
QString freeDeadPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("no free loopback port");
    const quint16 port = probe.serverPort();
    probe.close();
    return u"http://127.0.0.1:%1/api"_s.arg(port);
}

// One operation of a replay cycle, on its own bulk product.
struct QueuedOperation {
    // Also the key that matches an operation to the worker's "queued" and "sent" lines, so the
    // worker must repeat it unchanged.
    QString spec; // as the worker takes it
    char kind = 'r';
    QString code; // BULK-k
    // The stock movement of one booking. The check divides by it to learn how many times the
    // operation was booked, so it must not be zero.
    double quantity = 0;
    // Zero for kind 'a', whose document does not exist yet when the operation is prepared.
    qint64 documentId = 0;
    QString reason; // damage-outs created by the worker
};

class KillRun {
public:
    // The members are initialised in the order they are declared. The server's arguments come from
    // the parameter through a static function, so they depend on no member.
    explicit KillRun(const KillOptions& options)
        : m_options(options)
        , m_random(options.seed)
        , m_devserver(devserverArguments(options)) {}

    KillTally run() {
        if (!m_devserver.isRunning())
            qFatal("erp-devserver did not start: %s", qPrintable(m_devserver.output()));
        m_api = std::make_unique<ErpApiClient>(m_devserver.baseUrl());
        if (!testsupport::signInToDevServer(*m_api, 1))
            qFatal("cannot sign in to erp-devserver");
        m_deadUrl = freeDeadPort();
        m_file = m_devserver.databaseFile();
        // Maps each bulk code to its product id and its stock. It is read once, before any cycle,
        // and stays a valid "before" for replays because every replay operation takes a product
        // not used until then.
        m_baseline = testsupport::bulkStock(m_file);
        readDocuments();
        for (qsizetype k = 1; k <= kCountedProducts; ++k)
            m_countProducts << m_baseline.at(bulkCode(int(k))).first;

        // One unkilled run of each step first, to time it: the kills land at
        // a seeded fraction of that time after the step begins.
        for (int phase = 0; phase < kPhases; ++phase)
            cycle(Phase(phase), std::nullopt);
        // The phases take turns, so the kills spread evenly over them, with the earlier phases
        // getting one more when the division leaves a remainder.
        for (int kill = 0; kill < m_options.kills; ++kill) {
            const Phase phase = Phase(kill % kPhases);
            // generateDouble gives a value from 0 up to but not including 1, so the kill is
            // planned inside the time measured for the step.
            cycle(phase, m_random.generateDouble());
        }
        return m_tally;
    }

private:
    static QStringList devserverArguments(const KillOptions& options) {
        // Enough bulk documents for all replays. The 2 covers the timing run and a remainder of
        // the division. With three phases and 30 kills this is (10 + 2) * 12 + 12 = 156. Picks and
        // receipts are both made in this number because an operation looks up its document by the
        // same number as its product.
        const int each = (options.kills / kPhases + 2) * kOperationsPerReplay + kCountedProducts;
        return {u"--bulk-picks"_s, QString::number(each), u"--bulk-receipts"_s, QString::number(each)};
    }

    // Pads the number to five digits, so 7 gives "BULK-00007". The keys of the baseline have this
    // form.
    static QString bulkCode(int k) { return u"BULK-%1"_s.arg(k, 5, 10, QChar(u'0')); }

    // Loads the ids and quantities of the bulk documents, keyed by document number without its
    // three-character prefix: "JH-BULK-00013" becomes "BULK-00013". A document with several items
    // would keep the last one read.
    void readDocuments() {
        for (const BookRow& r :
             readServiceBooks(m_file, u"SELECT p.pick_no, p.id, i.id, i.required_qty FROM picks p "
                                      "JOIN pick_items i ON i.pick_id = p.id WHERE p.pick_no "
                                      "LIKE 'JH-BULK-%'"_s))
            m_picks[r[0].mid(3)] = {r[1].toLongLong(), r[2].toLongLong(), r[3].toDouble()};
        for (const BookRow& r :
             readServiceBooks(m_file, u"SELECT r.receipt_no, r.id, i.received_qty FROM receipts r "
                                      "JOIN receipt_items i ON i.receipt_id = r.id WHERE "
                                      "r.receipt_no LIKE 'JS-BULK-%'"_s))
            m_receipts[r[0].mid(3)] = {r[1].toLongLong(), 0, r[2].toDouble()};
    }

    // One worker run, killed at `fraction` of the step's time when given, then
    // a restart that settles everything, and the check of the service's books.
    void cycle(Phase phase, std::optional<double> fraction) {
        ++m_tally.cycles;
        // Both worker runs of the cycle get this folder. What the killed run stored on disk is all
        // that the restarted one has to go on.
        QTemporaryDir home;
        home.setAutoRemove(true);
        const QString stepStart = phase == Phase::scanBurst    ? u"ready"_s
                                  : phase == Phase::submission ? u"submitting"_s
                                                               : u"flushing"_s;
        // The end line is matched by its beginning, so it may carry more text. "submit" is also
        // the beginning of "submitting", which is why the matching code leaves out the start line.
        const QString stepEnd = phase == Phase::scanBurst    ? u"done"_s
                                : phase == Phase::submission ? u"submit"_s
                                                             : u"flushed"_s;
        QStringList arguments{u"--home"_s, home.path(), u"--url"_s, m_devserver.baseUrl()};
        qint64 task = 0;
        std::vector<QueuedOperation> operations;
        if (phase == Phase::replay) {
            operations = prepareOperations();
            QStringList specs;
            for (const QueuedOperation& op : operations)
                specs << op.spec;
            arguments << u"--mode"_s << u"queue"_s << u"--dead"_s << m_deadUrl << u"--ops"_s
                      << specs.join(u',');
        } else {
            // Each count cycle has a task of its own, so what the service holds for it can only be
            // compared with this cycle's scans.
            task = createCountTask();
            QStringList ids;
            for (qint64 id : m_countProducts)
                ids << QString::number(id);
            arguments << u"--mode"_s << (phase == Phase::scanBurst ? u"scan"_s : u"submit"_s) << u"--task"_s
                      << QString::number(task) << u"--products"_s << ids.join(u',') << u"--scans"_s
                      << QString::number(phase == Phase::scanBurst ? kBurstScans : kScansBeforeSubmit)
                      << u"--seed"_s << QString::number(m_random.generate());
        }

        std::optional<std::chrono::microseconds> delay;
        // Milliseconds to microseconds: a fraction of 0.25 of a 200 ms step gives 50,000
        // microseconds, that is 50 ms after the start line was read.
        if (fraction)
            delay = std::chrono::microseconds(qint64(*fraction * m_stepMs[int(phase)] * 1000.0));
        const WorkerRun run = runWorker(arguments, home.path(), stepStart, stepEnd, delay);
        // Only unkilled runs set the timing, as a killed one would shorten it. If the end line was
        // not timed, the starting value stays. The floor of 2 ms keeps the kills spread out when a
        // step is very quick.
        if (!fraction && run.stepMs >= 0)
            m_stepMs[int(phase)] = std::max(2.0, run.stepMs);
        if (fraction) {
            ++m_tally.kills;
            ++m_tally.killsIn[size_t(phase)];
            if (run.finishedBeforeKill)
                ++m_tally.killsAfterTheStep;
        }

        QStringList settleArguments{u"--home"_s,           home.path(), u"--url"_s,
                                    m_devserver.baseUrl(), u"--mode"_s, u"settle"_s};
        // In replay cycles the task is 0, so the settle run gets no task to hand in.
        if (task > 0)
            settleArguments << u"--task"_s << QString::number(task);
        // Without start and end lines and without a delay, the run is neither timed nor killed and
        // goes on until the worker exits or the time limit is reached.
        const WorkerRun settled = runWorker(settleArguments, home.path(), QString(), QString(), std::nullopt);
        if (!settled.lines.contains(u"settled"_s))
            problem(u"cycle %1: the restarted terminal did not settle (%2)"_s.arg(m_tally.cycles)
                        .arg(settled.lines.join(u" | ")));

        // Taken from the first run, not from the settle run: the promises under test are those
        // made before the kill.
        const Acknowledged acknowledged = acknowledgedIn(run.lines);
        const QString where = u"cycle %1 (%2%3)"_s.arg(m_tally.cycles)
                                  .arg(phase == Phase::scanBurst    ? u"scan burst"_s
                                       : phase == Phase::submission ? u"submission"_s
                                                                    : u"replay"_s)
                                  .arg(fraction ? u", killed"_s : QString());
        const int problemsBefore = m_tally.problemCount();
        if (phase == Phase::replay)
            checkOperations(operations, acknowledged, settled.lines, where);
        else
            checkCount(task, acknowledged, settled.lines, where);
        if (m_tally.problemCount() > problemsBefore) {
            // Its databases and log, for a look at what went wrong.
            home.setAutoRemove(false);
            problem(u"%1: the worker's data folder is kept in %2"_s.arg(where, home.path()));
        }
        if (m_options.verbose)
            std::printf("%s: %lld lines, killed %d, step %.1f ms\n", qPrintable(where),
                        qlonglong(run.lines.size()), int(run.killed), run.stepMs);
    }

    // Starts the worker; once `stepStart` is seen, kills it `delay` later
    // (when given). Its stderr goes to a log in its home.
    WorkerRun runWorker(const QStringList& arguments, const QString& home, const QString& stepStart,
                        const QString& stepEnd, std::optional<std::chrono::microseconds> delay) {
        WorkerRun run;
        QProcess worker;
        // Appending keeps the log of the killed run when the settle run writes to the same file.
        worker.setStandardErrorFile(QDir(home).filePath(u"worker.log"_s), QIODevice::Append);
        worker.start(m_options.workerProgram, arguments);
        if (!worker.waitForStarted(10000))
            qFatal("cannot start %s", qPrintable(m_options.workerProgram));
        std::optional<Clock::time_point> started;
        std::optional<Clock::time_point> killAt;
        const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(kWorkerTimeoutMs);
        // Takes complete lines only and stamps them when they are read, not when the worker wrote
        // them. The first start line sets the clock and, with a delay, the moment of the kill. The
        // first end line after it gives the step's time.
        auto readLines = [&] {
            while (worker.canReadLine()) {
                const QString line = QString::fromUtf8(worker.readLine()).trimmed();
                run.lines << line;
                const auto now = Clock::now();
                if (!stepStart.isEmpty() && line == stepStart && !started) {
                    started = now;
                    if (delay)
                        killAt = now + *delay;
                }
                if (started && !stepEnd.isEmpty() && line != stepStart && line.startsWith(stepEnd) &&
                    run.stepMs < 0)
                    run.stepMs = std::chrono::duration<double, std::milli>(now - *started).count();
            }
        };
        // The kill moment exists only once the start line has been read, so a worker that exits or
        // hangs before that is not killed on plan.
        while (worker.state() != QProcess::NotRunning) {
            const auto now = Clock::now();
            if (killAt && now >= *killAt) {
                worker.kill(); // SIGKILL: no clean-up of any kind
                run.killed = true;
                break;
            }
            // Recorded as a problem, after which the lines read so far are still returned and
            // judged.
            if (now > giveUp) {
                worker.kill();
                worker.waitForFinished(5000);
                problem(u"a worker run took longer than %1 s: %2"_s.arg(kWorkerTimeoutMs / 1000)
                            .arg(arguments.join(u' ')));
                break;
            }
            int waitMs = 20;
            // Sleeps no longer than the time left, and at most 20 ms at once. With 7.6 ms to go it
            // waits up to 7 ms, and in the last part of a millisecond it polls, so the kill is not
            // late by a whole wait.
            if (killAt)
                waitMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(*killAt - now).count());
            if (waitMs <= 0) {
                // Less than a millisecond to go: look for lines without waiting.
                worker.waitForReadyRead(0);
            } else {
                worker.waitForReadyRead(std::min(waitMs, 20));
            }
            readLines();
        }
        worker.waitForFinished(10000);
        // Lines written before the kill are in the pipe still: they were acknowledged.
        while (worker.bytesAvailable() > 0 || worker.canReadLine()) {
            // These lines are added without a time stamp, so an end line found here marks the step
            // as finished but does not set its duration.
            const QString rest = QString::fromUtf8(worker.readAll());
            for (const QString& line : rest.split(u'\n', Qt::SkipEmptyParts))
                run.lines << line.trimmed();
        }
        // The step's end line came before the kill: it had nothing left to hit.
        run.finishedBeforeKill =
            delay && std::any_of(run.lines.begin(), run.lines.end(), [&](const QString& l) {
                return !stepEnd.isEmpty() && l != stepStart && l.startsWith(stepEnd);
            });
        return run;
    }

    // Creates a pending task with one item per counted product, each starting at quantity 0, so
    // every unit found later comes from the worker. Stops the harness if no positive id comes
    // back, since the cycle would have nothing to check.
    qint64 createCountTask() {
        Json items = Json::array();
        for (qint64 id : m_countProducts) {
            Json item = Json::object();
            item["product_id"] = id;
            item["actual_quantity"] = 0;
            items.push_back(std::move(item));
        }
        Json body = Json::object();
        body["warehouse_id"] = kWarehouse;
        body["status"] = "pending";
        body["check_mode"] = "full";
        body["count_mode"] = "open";
        body["items"] = std::move(items);
        const ApiResult<Json> created = awaitTask(m_api->post(u"/stock-counts"_s, body));
        const Json* data = created.isSuccess() ? jsonMap(jsonAt(created.data(), "data")) : nullptr;
        const qint64 id = data ? jsonIntTruncOrNull(jsonAt(*data, "id")).value_or(0) : 0;
        if (id <= 0)
            qFatal("erp-devserver did not create a count task");
        return id;
    }

    // A damage-out draft made as the adjustment screen makes it, for the
    // worker to confirm.
    qint64 createDraft(qint64 productId, const QString& reason) {
        // Posted through the harness's own client, so the draft is on the server before the worker
        // starts and only its confirmation is exposed to the kill.
        Json line = Json::object();
        line["product_id"] = productId;
        line["quantity"] = 1;
        line["cost_price"] = 3.5;
        Json body = Json::object();
        body["warehouse_id"] = kWarehouse;
        body["adjust_type"] = "damage";
        body["reason"] = reason.toStdString();
        body["items"] = Json::array({line});
        const ApiResult<Json> created = awaitTask(m_api->post(u"/pda/adjusts"_s, body));
        const Json* data = created.isSuccess() ? jsonMap(jsonAt(created.data(), "data")) : nullptr;
        const qint64 id = data ? jsonIntTruncOrNull(jsonAt(*data, "id")).value_or(0) : 0;
        if (id <= 0)
            qFatal("erp-devserver did not create a damage-out draft");
        return id;
    }

    // Receipts, picks, damage-outs and confirmations in turn, each on the next
    // bulk product.
    std::vector<QueuedOperation> prepareOperations() {
        std::vector<QueuedOperation> operations;
        for (int i = 0; i < kOperationsPerReplay; ++i) {
            QueuedOperation op;
            // The counter runs on through all cycles and is not reset. The first replay takes
            // products 13 to 24, the next 25 to 36.
            const int k = kCountedProducts + (++m_nextBulk);
            const QString number = u"%1"_s.arg(k, 5, 10, QChar(u'0'));
            op.code = bulkCode(k);
            const qint64 productId = m_baseline.at(op.code).first;
            // Picks the kind by position: products 13, 14, 15 and 16 become a receipt, a pick, a
            // damage-out and a confirmation, then it starts over.
            op.kind = "rpac"[i % 4];
            switch (op.kind) {
            case 'r': {
                const auto& [id, line, quantity] = m_receipts.at(u"BULK-"_s + number);
                op.documentId = id;
                op.quantity = quantity;
                op.spec = u"r%1"_s.arg(id);
                break;
            }
            case 'p': {
                const auto& [id, line, quantity] = m_picks.at(u"BULK-"_s + number);
                op.documentId = id;
                op.quantity = quantity;
                // Document, line and quantity joined by colons. The specs themselves are joined by
                // commas, so a spec must not contain one.
                op.spec = u"p%1:%2:%3"_s.arg(id).arg(line).arg(quantity);
                break;
            }
            case 'a':
                op.quantity = 1;
                // Seed and product number make the reason unique within the run. The check finds
                // the operation's documents by it.
                op.reason = u"KILL-%1-%2"_s.arg(m_options.seed).arg(k);
                op.spec = u"a%1:%2"_s.arg(productId).arg(op.reason);
                break;
            case 'c':
                op.quantity = 1;
                // Confirmations carry a reason too. It is that of the draft, and serves to look up
                // the draft's status when a booking is missing.
                op.reason = u"KILL-DRAFT-%1-%2"_s.arg(m_options.seed).arg(k);
                op.documentId = createDraft(productId, op.reason);
                op.spec = u"c%1"_s.arg(op.documentId);
                break;
            }
            operations.push_back(std::move(op));
        }
        return operations;
    }

    // Every row the restarted terminal left: "count TASK GIVEN_UP" or "queue KIND REF GIVEN_UP".
    static QStringList leftRows(const QStringList& settleLines) {
        QStringList rows;
        for (const QString& line : settleLines)
            if (line.startsWith(u"left "_s))
                rows << line.mid(5);
        return rows;
    }

    // Compares, product by product, the scans acknowledged with the quantity the service holds.
    // With 5 acknowledged and one in flight, 5 or 6 held is right, 4 is one lost and 7 is one
    // doubled.
    void checkCount(qint64 task, const Acknowledged& acknowledged, const QStringList& settleLines,
                    const QString& where) {
        std::map<qint64, double> counted;
        QString status;
        for (const BookRow& r :
             readServiceBooks(m_file, u"SELECT c.status, i.product_id, COALESCE(i.actual_qty, 0) FROM "
                                      "stock_counts c JOIN stock_count_items i ON "
                                      "i.stock_count_id = c.id WHERE c.id = %1"_s.arg(task))) {
            status = r[0];
            counted[r[1].toLongLong()] = r[2].toDouble();
        }
        int scans = 0;
        for (qint64 product : m_countProducts) {
            const int promised = acknowledged.scans.count(product) ? acknowledged.scans.at(product) : 0;
            scans += promised;
            // A task that is not submitted counts as holding nothing, whatever its items say.
            // Adding 0.5 rounds the stored quantity to the nearest whole number.
            const int held = status == u"submitted"_s ? int(counted[product] + 0.5) : 0;
            // The scan cut off by the kill may have been stored or not, so one extra unit is
            // allowed for its product.
            const int inFlight = acknowledged.inFlight == std::optional<qint64>(product) ? 1 : 0;
            m_tally.found += std::min(held, promised);
            if (held < promised) {
                m_tally.lost += promised - held;
                problem(u"%1: product %2 counted %3 times, the service holds %4"_s.arg(where)
                            .arg(product)
                            .arg(promised)
                            .arg(held));
            } else if (held > promised + inFlight) {
                m_tally.doubled += held - promised - inFlight;
                problem(u"%1: product %2 counted %3 times, the service holds %4"_s.arg(where)
                            .arg(product)
                            .arg(promised)
                            .arg(held));
            }
        }
        m_tally.acknowledged += scans;
        m_tally.acknowledgedScans += scans;
        // A task without acknowledged scans may stay open, because nothing was promised for it.
        if (scans > 0 && status != u"submitted"_s) {
            ++m_tally.stuck;
            problem(u"%1: task %2 with %3 scans is not handed in (%4)"_s.arg(where).arg(task).arg(scans).arg(
                status));
        }
        for (const QString& row : leftRows(settleLines)) {
            ++m_tally.stuck;
            problem(u"%1: left behind: %2"_s.arg(where, row));
        }
    }

    // Judges each operation by how far its product's stock moved from the baseline. For
    // damage-outs made by the worker it also counts the documents with their reason, as a second
    // document would be a duplicate even if it moved no stock.
    void checkOperations(const std::vector<QueuedOperation>& operations, const Acknowledged& acknowledged,
                         const QStringList& settleLines, const QString& where) {
        const auto stock = testsupport::bulkStock(m_file);
        std::map<QString, int> documents;
        std::map<QString, QString> statusByReason;
        for (const BookRow& r :
             readServiceBooks(m_file, u"SELECT reason, status FROM adjusts WHERE reason LIKE 'KILL-%'"_s)) {
            ++documents[r[0]];
            statusByReason[r[0]] = r[1];
        }
        QStringList rows = leftRows(settleLines);
        for (const QueuedOperation& op : operations) {
            const bool promised = acknowledged.operations.count(op.spec) > 0;
            const double before = m_baseline.at(op.code).second;
            const double after = stock.at(op.code).second;
            // Receipts raise the stock and the other kinds lower it. The sign is turned so that a
            // proper booking comes out positive.
            const double moved = op.kind == 'r' ? after - before : before - after;
            // Rounds to the nearest whole number on either side of zero. A movement of 10 at
            // quantity 5 gives 2 bookings, and -5 gives -1, a movement in the wrong direction.
            const int times = int(moved / op.quantity + (moved >= 0 ? 0.5 : -0.5));
            const int held = op.kind == 'a' ? documents[op.reason] : 0;
            const QString givenUp = u"queue adjust_create ADJUST-NEW-%1 1"_s.arg(op.reason);
            if (promised)
                ++m_tally.acknowledged;
            if (times > 1 || held > 1 || times < 0) {
                // Counts the surplus, but at least 1: three bookings add 2, and a movement in the
                // wrong direction adds 1. This branch comes first, so it applies to operations
                // that were not acknowledged as well.
                m_tally.doubled += std::max(1, std::max(times, held) - 1);
                problem(u"%1: %2 booked %3 times, %4 documents"_s.arg(where, op.spec).arg(times).arg(held));
            } else if (!promised) {
                // Without an acknowledgement, both no booking and one booking are right.
                continue;
            } else if (times == 1) {
                ++m_tally.found;
            } else if (op.kind == 'a' && rows.removeAll(givenUp) > 0) {
                ++m_tally.toCheck;
            } else {
                ++m_tally.lost;
                problem(u"%1: %2 was kept and is not booked (%3)"_s.arg(where, op.spec)
                            .arg(statusByReason[op.reason]));
            }
        }
        for (const QString& row : rows) {
            // A damage-out given up for the clerk to check is judged above;
            // one the harness never acknowledged is no row left behind either.
            if (row.startsWith(u"queue adjust_create "_s) && row.endsWith(u" 1"_s))
                continue;
            ++m_tally.stuck;
            problem(u"%1: left behind: %2"_s.arg(where, row));
        }
    }

    void problem(const QString& text) {
        // Keeps the first 30 texts so that the report stays readable. The lost, doubled and stuck
        // counts are raised separately and go on.
        if (m_tally.problems.size() < 30)
            m_tally.problems << text;
    }

    KillOptions m_options;
    // Supplies both the kill fractions and the worker's seeds, in a fixed order, so the same
    // options draw the same numbers. The kills still depend on real timing.
    QRandomGenerator m_random;
    testsupport::DevServerProcess m_devserver;
    std::unique_ptr<ErpApiClient> m_api;
    QString m_deadUrl;
    QString m_file;
    // Bulk code to product id and stock before the first cycle.
    std::map<QString, std::pair<qint64, double>> m_baseline;
    // "BULK-k" → document id, line id, quantity
    std::map<QString, std::tuple<qint64, qint64, double>> m_picks;
    // The line id is left at 0 here, as a receipt's spec needs the document id alone.
    std::map<QString, std::tuple<qint64, qint64, double>> m_receipts;
    QList<qint64> m_countProducts;
    int m_nextBulk = 0;
    // Step times in milliseconds, indexed by phase. These are starting values, replaced by the
    // timing runs.
    std::array<double, kPhases> m_stepMs{1000, 50, 200};
    KillTally m_tally;
};

} // namespace

// Operations are not counted on their own: their number is what is left of all acknowledged items
// after the scans are taken off, so 100 acknowledged with 90 scans prints 10.
QString KillTally::report() const {
    QString text;
    text += u"kill harness: %1 kills with SIGKILL (%2 in scan bursts, %3 in count submissions, %4 in queue "
            "replays; %5 came after the step had finished), %6 runs in all\n"_s.arg(kills)
                .arg(killsIn[0])
                .arg(killsIn[1])
                .arg(killsIn[2])
                .arg(killsAfterTheStep)
                .arg(cycles);
    text += u"  acknowledged %1 (%2 scans, %3 operations), found %4, to check %5\n"_s.arg(acknowledged)
                .arg(acknowledgedScans)
                .arg(acknowledged - acknowledgedScans)
                .arg(found)
                .arg(toCheck);
    text += u"  doubled %1, lost %2, stuck %3\n"_s.arg(doubled).arg(lost).arg(stuck);
    for (const QString& p : problems)
        text += u"    %1\n"_s.arg(p);
    return text;
}

// The harness object lives for this one call, and its dev server object goes with it, so each call
// begins with new books.
KillTally runKills(const KillOptions& options) {
    return KillRun(options).run();
}

} // namespace prove

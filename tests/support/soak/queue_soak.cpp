#include "queue_soak.h"

#include "await_task.h"
#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "test_engine.h"

#include "api/api_client.h"
#include "platform/sqlite_client.h"
#include "state/pda_offline_queue.h"
#include "util/json_num.h"

#include <QRandomGenerator>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace testsupport {
namespace {

constexpr qint64 kWarehouse = 1; // the central warehouse every store may use
constexpr int kReplayRounds = 12;
constexpr auto kRequestTimeout = 400ms;

// The first-try faults, taken in turn.
struct FaultKind {
    const char* name;
    const char* action;
    int status;
};
const FaultKind kFaults[] = {
    {"none", nullptr, 0},
    {"500", "status", 500},
    {"time-out", "stall", 0},
    {"dropped before", "drop", 0},
    {"dropped after booking", "apply_then_drop", 0},
    {"409", "status", 409},
    {"422", "status", 422},
};
constexpr int kFaultKinds = int(std::size(kFaults));

// One row of a query on the service's own file.
using DbRow = std::vector<QString>;

// Reads the service's SQLite file as it stands, without writing to it.
std::vector<DbRow> readService(const QString& file, const char* sql) {
    std::vector<DbRow> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        qFatal("cannot open the service's books: %s", db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        qFatal("cannot read the service's books: %s", sqlite3_errmsg(db));
    while (sqlite3_step(st) == SQLITE_ROW) {
        DbRow row;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            row.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// The bulk products by code ("BULK-00001"): id and stock in the central warehouse.
std::map<QString, std::pair<qint64, double>> bulkStock(const QString& file) {
    std::map<QString, std::pair<qint64, double>> stock;
    for (const DbRow& r :
         readService(file, "SELECT p.product_code, p.id, st.quantity FROM products p JOIN stock "
                           "st ON st.product_id = p.id AND st.warehouse_id = 1 WHERE "
                           "p.product_code LIKE 'BULK-%'"))
        stock[r[0]] = {r[1].toLongLong(), r[2].toDouble()};
    return stock;
}

struct Operation {
    bool pick = false;
    int fault = 0;
    QString code;        // the bulk product it moves
    double quantity = 0; // how much of it leaves the warehouse when booked
    qint64 pickId = 0;   // picks
    qint64 pickLineId = 0;
    QString reason;            // damage-outs: unique per operation
    bool heardDone = false;    // the last step was answered "sent"
    bool heardRefused = false; // refused with a message, or told to check
    std::set<qint64> rows;     // queue rows kept for it
};

class Soak {
public:
    explicit Soak(const QueueSoakOptions& options)
        : m_options(options)
        , m_devserver({u"--bulk-picks"_s, QString::number(options.operations)})
        , m_random(options.seed) {}

    QueueSoakTally run() {
        QueueSoakTally tally;
        if (!m_devserver.isRunning())
            qFatal("erp-devserver did not start: %s", qPrintable(m_devserver.output()));
        ErpApiClient api(m_devserver.baseUrl());
        api.setRetryBaseDelay(1ms);
        if (!signInToDevServer(api, 1))
            qFatal("cannot sign in to erp-devserver");
        m_faults = std::make_unique<ErpApiClient>(m_devserver.baseUrl().chopped(int(qstrlen("/api"))));
        TestEngine engine;
        auto queue = std::make_unique<PdaOfflineQueue>(api, engine.messenger());
        queue->setRequestTimeout(kRequestTimeout);

        prepare(tally);
        const auto before = bulkStock(m_devserver.databaseFile());
        for (Operation& op : m_operations)
            firstTry(*queue, op, tally);

        // The network is back; the first replays meet more trouble.
        clearFaults();
        for (int round = 0; round < kReplayRounds; ++round) {
            if (round < 3)
                armReplayFaults();
            awaitTask(queue->flush(), 600000);
            clearFaults();
            if (queue->pendingCount() == queue->failedCount() && round >= 3)
                break;
        }
        const std::map<qint64, bool> rows = queueRows(engine);
        awaitTask(queue->dispose());
        queue.reset();
        drainChannels(engine.messenger());

        judge(tally, before, rows);
        return tally;
    }

private:
    // The operations, picks and damage-outs in turn, each on its own bulk product.
    void prepare(QueueSoakTally& tally) {
        std::map<QString, DbRow> picks;
        for (DbRow& r : readService(m_devserver.databaseFile(),
                                    "SELECT p.pick_no, p.id, i.id, i.required_qty FROM picks p JOIN "
                                    "pick_items i ON i.pick_id = p.id WHERE p.pick_no LIKE 'JH-BULK-%'"))
            picks[r[0]] = std::move(r);
        for (int i = 0; i < m_options.operations; ++i) {
            Operation op;
            const QString number = u"%1"_s.arg(i + 1, 5, 10, QChar(u'0'));
            op.pick = i % 2 == 0;
            op.fault = (i / 2) % kFaultKinds;
            op.code = u"BULK-"_s + number;
            if (op.pick) {
                const auto found = picks.find(u"JH-BULK-"_s + number);
                if (found == picks.end())
                    qFatal("erp-devserver has no bulk pick order %s", qPrintable(number));
                op.pickId = found->second[1].toLongLong();
                op.pickLineId = found->second[2].toLongLong();
                op.quantity = found->second[3].toDouble();
                ++tally.picks;
            } else {
                op.quantity = 1;
                op.reason = u"SOAK-%1-%2"_s.arg(m_options.seed).arg(i);
                ++tally.adjustments;
            }
            ++tally.faults[QString::fromLatin1(kFaults[op.fault].name)];
            m_operations.push_back(std::move(op));
        }
        tally.operations = m_options.operations;
    }

    void firstTry(PdaOfflineQueue& queue, Operation& op, QueueSoakTally& tally) {
        const FaultKind& fault = kFaults[op.fault];
        if (op.pick) {
            // The write-back or the completion itself meets the fault.
            if (fault.action)
                arm(fault, u"/api/pda/picks/%1/%2"_s.arg(op.pickId).arg(coin() ? u"pick"_s : u"complete"_s));
            const PdaSendResult done = awaitTask(
                queue.sendOrQueue(PdaOperation::pickCompletion(op.pickId, {{op.pickLineId, op.quantity}})),
                60000);
            heard(op, done, tally, true);
        } else {
            // The creation or its confirmation meets the fault.
            const bool onCreation = coin();
            if (fault.action && onCreation)
                arm(fault, u"/api/pda/adjusts"_s);
            if (fault.action && !onCreation)
                arm(fault, u"/api/pda/adjusts/*"_s);
            PdaAdjustDraft draft;
            draft.type = u"damage"_s;
            draft.typeLabel = u"报损"_s;
            draft.warehouseId = kWarehouse;
            draft.reason = op.reason;
            draft.lines = {{bulkProductId(op.code), op.quantity, 3.5}};
            const PdaSendResult created =
                awaitTask(queue.sendOrQueue(PdaOperation::adjustCreation(draft)), 60000);
            heard(op, created, tally, created.outcome != PdaSendResult::Outcome::sent);
            if (created.outcome == PdaSendResult::Outcome::sent) {
                const qint64 id = jsonIntTruncOrNull(jsonAt(created.answer, "id")).value_or(0);
                const PdaSendResult confirmed = awaitTask(
                    queue.sendOrQueue(PdaOperation::adjustConfirmation(id, draft.typeLabel)), 60000);
                heard(op, confirmed, tally, true);
            }
        }
        clearFaults();
    }

    // Notes what the clerk was told; `last` marks the operation's final step.
    static void heard(Operation& op, const PdaSendResult& result, QueueSoakTally& tally, bool last) {
        switch (result.outcome) {
        case PdaSendResult::Outcome::sent:
            if (last) {
                op.heardDone = true;
                ++tally.sentAtOnce;
            }
            break;
        case PdaSendResult::Outcome::queued:
            op.rows.insert(result.rowId);
            op.heardRefused = op.heardRefused || result.mayHaveBeenBooked;
            ++tally.queued;
            break;
        case PdaSendResult::Outcome::refused:
            op.heardRefused = !result.message.trimmed().isEmpty();
            ++tally.refused;
            break;
        case PdaSendResult::Outcome::dropped:
            break;
        }
    }

    void judge(QueueSoakTally& tally, const std::map<QString, std::pair<qint64, double>>& before,
               const std::map<qint64, bool>& rows) {
        const auto after = bulkStock(m_devserver.databaseFile());
        std::map<QString, QString> pickStatus;
        for (const DbRow& r : readService(m_devserver.databaseFile(),
                                          "SELECT id, status FROM picks WHERE pick_no LIKE 'JH-BULK-%'"))
            pickStatus[r[0]] = r[1];
        std::map<QString, std::vector<QString>> adjustStatus;
        for (const DbRow& r : readService(m_devserver.databaseFile(),
                                          "SELECT reason, status FROM adjusts WHERE reason LIKE 'SOAK-%'"))
            adjustStatus[r[0]].push_back(r[1]);

        for (const Operation& op : m_operations) {
            const double moved = before.at(op.code).second - after.at(op.code).second;
            bool givenUp = false;
            bool pending = false;
            for (qint64 row : op.rows) {
                const auto found = rows.find(row);
                if (found != rows.end())
                    (found->second ? givenUp : pending) = true;
            }
            const bool visible = op.heardRefused || givenUp;
            const std::vector<QString> documents = op.pick ? std::vector<QString>{} : adjustStatus[op.reason];
            const bool twice = moved > op.quantity + 1e-9 || documents.size() > 1;
            const bool booked = qAbs(moved - op.quantity) < 1e-9;
            const QString what = op.pick ? u"拣货单 %1"_s.arg(op.pickId) : op.reason;
            const QString fault = QString::fromLatin1(kFaults[op.fault].name);
            if (twice) {
                ++tally.bookedTwice;
                problem(tally,
                        u"%1 (%2): booked more than once, stock moved %3"_s.arg(what, fault).arg(moved));
            } else if (pending) {
                ++tally.leftPending;
                problem(tally, u"%1 (%2): still waiting in the queue"_s.arg(what, fault));
            } else if (booked) {
                ++tally.appliedOnce;
                if (!op.heardDone && !op.rows.empty())
                    ++tally.appliedAfterReplay;
            } else if (moved != 0) {
                ++tally.bookedTwice;
                problem(tally,
                        u"%1 (%2): stock moved %3, not %4"_s.arg(what, fault).arg(moved).arg(op.quantity));
            } else if (op.heardDone) {
                ++tally.saidDoneButNot;
                problem(tally,
                        u"%1 (%2): the clerk heard it was done, the service has nothing"_s.arg(what, fault));
            } else if (!visible) {
                ++tally.lostSilently;
                problem(tally, u"%1 (%2): neither booked nor shown as failed"_s.arg(what, fault));
            } else if (!op.pick && !documents.empty()) {
                ++tally.visiblyToCheck;
            } else {
                ++tally.visiblyNotApplied;
            }
            if (op.pick && booked && pickStatus[QString::number(op.pickId)] != u"completed"_s) {
                ++tally.saidDoneButNot;
                problem(tally, u"%1 (%2): stock issued, order not completed"_s.arg(what, fault));
            }
        }
    }

    static void problem(QueueSoakTally& tally, const QString& text) {
        if (tally.problems.size() < 20)
            tally.problems << text;
    }

    // Every row left in the queue: given up (true) or still to send (false).
    static std::map<qint64, bool> queueRows(TestEngine& engine) {
        platform::SqliteClient sqlite(engine.messenger());
        auto db = awaitTask(sqlite.open(QString::fromLatin1(PdaOfflineQueue::kFileName))).value();
        const auto result = awaitTask(db->query(u"SELECT id, attempts FROM queue"_s));
        std::map<qint64, bool> rows;
        for (qsizetype i = 0; i < result.value().size(); ++i)
            rows[result.value().value(i, 0).toLongLong()] =
                result.value().value(i, 1).toInt() >= PdaOfflineQueue::kMaxAttempts;
        awaitTask(db->close());
        return rows;
    }

    qint64 bulkProductId(const QString& code) {
        if (m_productIds.empty())
            for (const auto& [c, idAndStock] : bulkStock(m_devserver.databaseFile()))
                m_productIds[c] = idAndStock.first;
        return m_productIds.at(code);
    }

    bool coin() { return m_random.bounded(2) == 0; }

    void arm(const FaultKind& fault, const QString& path) {
        Json body{{"path", path.toStdString()}, {"method", "POST"}, {"action", fault.action}, {"count", 1}};
        if (fault.status)
            body["status"] = fault.status;
        if (QByteArray(fault.action) == "stall")
            body["ms"] = 1500; // well past the request's time limit; then served
        if (!awaitTask(m_faults->post(u"/__dev/faults"_s, body)).isSuccess())
            qFatal("erp-devserver refused a fault");
    }

    // A few failures among the replays: errors, drops, time-outs.
    void armReplayFaults() {
        static const FaultKind kReplay[] = {kFaults[1], kFaults[2], kFaults[3], kFaults[4]};
        for (const FaultKind& fault : kReplay) {
            Json body{{"path", "/api/pda/*"},
                      {"method", "POST"},
                      {"action", fault.action},
                      {"count", 1 + int(m_random.bounded(3))}};
            if (fault.status)
                body["status"] = fault.status;
            if (QByteArray(fault.action) == "stall")
                body["ms"] = 1500;
            if (!awaitTask(m_faults->post(u"/__dev/faults"_s, body)).isSuccess())
                qFatal("erp-devserver refused a fault");
        }
    }

    void clearFaults() { (void)awaitTask(m_faults->send("DELETE", u"/__dev/faults"_s, std::nullopt, {})); }

    QueueSoakOptions m_options;
    DevServerProcess m_devserver;
    QRandomGenerator m_random;
    std::unique_ptr<ErpApiClient> m_faults;
    std::vector<Operation> m_operations;
    std::map<QString, qint64> m_productIds;
};

} // namespace

QString QueueSoakTally::report() const {
    QString text;
    text += u"offline queue soak: %1 operations (%2 pick completions, %3 damage-outs)\n"_s.arg(operations)
                .arg(picks)
                .arg(adjustments);
    text += u"  first-try faults:"_s;
    for (const auto& [name, count] : faults)
        text += u" %1 ×%2;"_s.arg(name).arg(count);
    text += u"\n  first tries: %1 done at once, %2 kept for later, %3 refused\n"_s.arg(sentAtOnce)
                .arg(queued)
                .arg(refused);
    text += u"  booked exactly once: %1 (%2 of them by the queue's replay)\n"_s.arg(appliedOnce)
                .arg(appliedAfterReplay);
    text += u"  not booked, shown to the clerk: %1; damage-outs given up for the clerk to check: %2\n"_s
                .arg(visiblyNotApplied)
                .arg(visiblyToCheck);
    text += u"  problems: booked twice %1, lost silently %2, said done but not %3, left waiting %4\n"_s
                .arg(bookedTwice)
                .arg(lostSilently)
                .arg(saidDoneButNot)
                .arg(leftPending);
    for (const QString& p : problems)
        text += u"    %1\n"_s.arg(p);
    return text;
}

QueueSoakTally runQueueSoak(const QueueSoakOptions& options) {
    return Soak(options).run();
}

} // namespace testsupport

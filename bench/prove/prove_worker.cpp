// The terminal's stores at work, for the kill harness (prove_kill), which
// kills this program at random moments and starts it again on the same data
// folder. It runs the real StocktakeSession and PdaOfflineQueue against a real
// erp-devserver and writes one line to stdout, flushed at once, for every step
// the store acknowledged to the clerk, so the harness knows what was promised
// before the kill.
//
//   prove_worker --home DIR --url URL --mode scan|submit|queue|settle [options]
//
//   scan    --task T --products ID,… --scans N --seed S
//           downloads count task T and records N scans of its products, as
//           fast as the store takes them: "try ID" before each, "scan ID" once
//           it is stored
//   submit  the same, then "submitting", submit(), "submitted" or "submit-failed"
//   queue   --dead URL --ops OP,…   sends each operation to a dead address, so
//           it is kept ("queued OP", or "sent"/"refused"/"dropped OP"); then
//           "flushing", a replay against URL, "flushed". OP is rID (complete
//           receipt ID), pID:LINE:QTY (pick), aPRODUCT:REASON (damage-out of one
//           unit), cID (confirm damage-out ID)
//   settle  [--task T]  what the clerk's terminal does once it is back: reopens
//           task T and submits what is counted, uploads stored counts and
//           replays the queue until nothing moves; then "left count TASK
//           GIVEN_UP" and "left queue KIND REF GIVEN_UP" for every row left,
//           and "settled"
#include "await_task.h"
#include "devserver_sign_in.h"
#include "test_engine.h"

#include "api/api_client.h"
#include "platform/sqlite_client.h"
#include "state/pda_offline_queue.h"
#include "state/stocktake_session.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>
#include <map>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::awaitTask;

namespace {

constexpr qint64 kWarehouse = 1;
constexpr int kSettleRounds = 20;
constexpr int kLong = 600000;

void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::map<QString, QString> options(const QStringList& arguments) {
    std::map<QString, QString> out;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2)
        out[arguments.at(i).mid(2)] = arguments.at(i + 1);
    return out;
}

// Opens the task and records `scans` scans of its products in a seeded order.
void count(StocktakeSession& counts, qint64 task, const QList<qint64>& products, int scans, unsigned seed) {
    awaitTask(counts.start(task, u"盘点 %1"_s.arg(task), kWarehouse, u"总仓"_s), kLong);
    say(u"ready"_s);
    QRandomGenerator random(seed);
    for (int i = 0; i < scans && !products.isEmpty(); ++i) {
        const qint64 product = products.at(qsizetype(random.bounded(int(products.size()))));
        say(u"try %1"_s.arg(product));
        if (awaitTask(counts.recordScan(product, 1), kLong))
            say(u"scan %1"_s.arg(product));
    }
}

std::optional<PdaOperation> operationOf(const QString& op) {
    const QStringList parts = op.mid(1).split(u':');
    switch (op.isEmpty() ? u' ' : op.at(0).unicode()) {
    case u'r':
        return PdaOperation::receiptCompletion(parts.value(0).toLongLong());
    case u'p':
        return PdaOperation::pickCompletion(parts.value(0).toLongLong(),
                                            {{parts.value(1).toLongLong(), parts.value(2).toDouble()}});
    case u'a': {
        PdaAdjustDraft draft;
        draft.type = u"damage"_s;
        draft.typeLabel = u"报损"_s;
        draft.warehouseId = kWarehouse;
        draft.reason = parts.value(1);
        draft.lines = {{parts.value(0).toLongLong(), 1, 3.5}};
        return PdaOperation::adjustCreation(draft);
    }
    case u'c':
        return PdaOperation::adjustConfirmation(parts.value(0).toLongLong(), u"报损"_s);
    default:
        return std::nullopt;
    }
}

QString outcomeName(PdaSendResult::Outcome outcome) {
    switch (outcome) {
    case PdaSendResult::Outcome::sent:
        return u"sent"_s;
    case PdaSendResult::Outcome::queued:
        return u"queued"_s;
    case PdaSendResult::Outcome::refused:
        return u"refused"_s;
    case PdaSendResult::Outcome::dropped:
        return u"dropped"_s;
    }
    return {};
}

// Every row `sql` finds in one of the terminal's databases, as text.
QList<QStringList> terminalRows(engine::Messenger& messenger, const QString& file, const QString& sql) {
    platform::SqliteClient sqlite(messenger);
    QList<QStringList> out;
    auto db = awaitTask(sqlite.open(file), kLong);
    if (!db.ok())
        return out;
    const auto rows = awaitTask(db.value()->query(sql), kLong);
    for (qsizetype i = 0; rows.ok() && i < rows.value().size(); ++i) {
        QStringList row;
        for (qsizetype c = 0; c < rows.value().columns().size(); ++c)
            row << rows.value().value(i, c).toString();
        out << row;
    }
    awaitTask(db.value()->close(), kLong);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::map<QString, QString> given = options(app.arguments());
    auto option = [&given](const char* name) {
        const auto found = given.find(QString::fromLatin1(name));
        return found == given.end() ? QString() : found->second;
    };
    const QString mode = option("mode");
    if (option("home").isEmpty() || option("url").isEmpty() || mode.isEmpty()) {
        std::fprintf(stderr, "usage: prove_worker --home DIR --url URL --mode scan|submit|queue|settle …\n");
        return 2;
    }
    testsupport::TestEngine engine(option("home"));
    ErpApiClient api(option("url"));
    api.setRetryBaseDelay(1ms);
    if (!testsupport::signInToDevServer(api, 1)) {
        std::fprintf(stderr, "prove_worker: cannot sign in to %s\n", qPrintable(option("url")));
        return 3;
    }
    const qint64 task = option("task").toLongLong();
    QList<qint64> products;
    for (const QString& id : option("products").split(u',', Qt::SkipEmptyParts))
        products << id.toLongLong();

    if (mode == u"scan"_s || mode == u"submit"_s) {
        StocktakeSession counts(api, engine.messenger());
        count(counts, task, products, option("scans").toInt(), option("seed").toUInt());
        if (mode == u"submit"_s) {
            say(u"submitting"_s);
            say(awaitTask(counts.submit(), kLong) ? u"submitted"_s : u"submit-failed"_s);
        }
        awaitTask(counts.dispose(), kLong);
        say(u"done"_s);
    } else if (mode == u"queue"_s) {
        {
            // Nobody answers there: every operation is kept for later.
            ErpApiClient dead(option("dead"));
            dead.setRetryBaseDelay(1ms);
            dead.token = api.token;
            dead.storeId = api.storeId;
            PdaOfflineQueue offline(dead, engine.messenger());
            offline.setRequestTimeout(2000ms);
            for (const QString& op : option("ops").split(u',', Qt::SkipEmptyParts)) {
                std::optional<PdaOperation> operation = operationOf(op);
                if (!operation)
                    continue;
                const PdaSendResult result = awaitTask(offline.sendOrQueue(std::move(*operation)), kLong);
                say(outcomeName(result.outcome) + u' ' + op);
            }
            awaitTask(offline.dispose(), kLong);
        }
        PdaOfflineQueue queue(api, engine.messenger());
        say(u"flushing"_s);
        awaitTask(queue.flush(), kLong);
        awaitTask(queue.dispose(), kLong);
        say(u"flushed"_s);
    } else if (mode == u"settle"_s) {
        {
            StocktakeSession counts(api, engine.messenger());
            awaitTask(counts.loadCounters(), kLong);
            if (task > 0) {
                awaitTask(counts.start(task, u"盘点 %1"_s.arg(task), kWarehouse, u"总仓"_s), kLong);
                if (counts.scannedCount() > 0)
                    awaitTask(counts.submit(), kLong);
            }
            for (int round = 0; round < kSettleRounds && counts.pendingCount() > counts.failedCount();
                 ++round)
                awaitTask(counts.flushPending(), kLong);
            awaitTask(counts.dispose(), kLong);
        }
        {
            PdaOfflineQueue queue(api, engine.messenger());
            awaitTask(queue.loadCounters(), kLong);
            for (int round = 0; round < kSettleRounds && queue.pendingCount() > queue.failedCount(); ++round)
                awaitTask(queue.flush(), kLong);
            awaitTask(queue.dispose(), kLong);
        }
        for (const QStringList& row : terminalRows(engine.messenger(), u"countwell.db"_s,
                                                   u"SELECT task_id, given_up <> 0 FROM pending"_s))
            say(u"left count "_s + row.join(u' '));
        for (const QStringList& row : terminalRows(
                 engine.messenger(), QString::fromLatin1(PdaOfflineQueue::kFileName),
                 u"SELECT kind, ref_no, attempts >= %1 FROM queue"_s.arg(PdaOfflineQueue::kMaxAttempts)))
            say(u"left queue "_s + row.join(u' '));
        say(u"settled"_s);
    } else {
        std::fprintf(stderr, "prove_worker: unknown mode %s\n", qPrintable(mode));
        return 2;
    }
    testsupport::drainChannels(engine.messenger());
    return 0;
}

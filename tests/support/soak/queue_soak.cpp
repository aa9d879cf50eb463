/*
 * Puts the terminal's offline queue and stocktake upload through a long run of failing requests,
 * then compares what the clerk was told with what the service really booked. One Soak object does
 * the work: it prepares one operation per bulk product, tries each once under a fault or an
 * outage, replays what was kept, and finally judges each operation. An Operation carries the
 * evidence between these phases, and stock read before the first try and after the last replay
 * supplies the other half. The id in m_outage is the shared state that tells all phases whether
 * the network is down. Faults are armed on the server ahead of the request they should hit and
 * cleared before the next operation, so that they do not leak into it.
 */
#include "queue_soak.h"

#include "await_task.h"
#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "service_books.h"
#include "test_engine.h"

#include "api/api_client.h"
#include "platform/sqlite_client.h"
#include "state/pda_offline_queue.h"
#include "state/stocktake_session.h"
#include "util/json_num.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTimer>

#include <memory>
#include <optional>
#include <set>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace testsupport {
namespace {

constexpr qint64 kWarehouse = 1; // the central warehouse every store may use
constexpr int kReplayRounds = 16;
constexpr int kFaultyReplayRounds = 3;
// Must stay well below the 1500 ms for which arm() stalls a request; otherwise a "time-out" fault
// would turn into a merely slow answer.
constexpr auto kRequestTimeout = 400ms;
// Between two operations the network goes down at odds of one in this many,
// and once down comes back at one in this many: down for about a tenth of
// the operations, in spells of a few.
constexpr int kOutageStartOdds = 40;
// With a start chance of 1/40 and an end chance of 1/5, a spell lasts about 5 operations and a
// quiet stretch about 40, so 5 of 45 operations, or 11 percent, run without a network.
constexpr int kOutageEndOdds = 5;

// The values are used as numbers: prepare() casts i % kKinds to a Kind, so they must run from 0
// without gaps and kKinds must match their count.
enum class Kind { pick, adjust, receipt, count };
constexpr int kKinds = 4;

// The first-try faults, taken in turn.
struct FaultKind {
    const char* name;
    // Null marks the turn without a fault. firstTry() turns that entry into a null pointer, so it
    // does not reach arm().
    const char* action;
    // Zero means that arm() sends no status along with the action.
    int status;
};
// The order matters twice: prepare() picks entries by turn, and armReplayFaults() takes entries 1
// to 6 by index. A new entry in the middle changes which faults the replays meet.
const FaultKind kFaults[] = {
    {"none", nullptr, 0},
    {"500", "status", 500},
    {"time-out", "stall", 0},
    {"dropped before", "drop", 0},
    {"dropped after booking", "apply_then_drop", 0},
    {"504 after booking", "apply_then_status", 504},
    {"HTML 200 after booking", "apply_then_html", 200},
    {"409", "status", 409},
    {"422", "status", 422},
};
constexpr int kFaultKinds = int(std::size(kFaults));
const QString kNetworkDown = u"network down"_s;

// One operation's story: prepare() fills in the target, the first try records what the clerk heard
// and which rows were kept, and judge() reads it all at the end. Since no two operations share a
// product, a change in that product's stock belongs to this operation alone.
struct Operation {
    Kind kind = Kind::pick;
    int fault = 0;
    bool underOutage = false;
    QString code; // the bulk product it moves or counts
    qint64 productId = 0;
    double quantity = 0;   // how much of it moves when booked, or is counted
    qint64 documentId = 0; // the pick order, receipt or count task
    qint64 pickLineId = 0;
    QString reason;            // damage-outs: unique per operation
    bool heardDone = false;    // the last step was answered "sent"
    bool heardRefused = false; // refused with a message, or told to check
    // Ids as returned by the queue. judge() looks them up among the rows left at the end; an id no
    // longer found there counts as neither pending nor given up.
    std::set<qint64> rows;     // queue rows kept for it
};

QString kindName(Kind kind) {
    switch (kind) {
    case Kind::pick:
        return u"pick"_s;
    case Kind::adjust:
        return u"damage-out"_s;
    case Kind::receipt:
        return u"receipt"_s;
    case Kind::count:
        return u"count"_s;
    }
    return {};
}

// Good for a single run(): prepare() appends to m_operations, and the stock and documents used up
// by one run are not restored.
class Soak {
public:
    // Asks for as many pick orders and receipts as there are operations, although only every
    // fourth operation uses one, because all kinds share one numbering: operation 1 takes pick
    // order 00001, operation 3 receipt 00003, operation 5 pick order 00005. Random choices come
    // from the seed in call order, so an added draw shifts all those after it.
    explicit Soak(const QueueSoakOptions& options)
        : m_options(options)
        , m_devserver({u"--bulk-picks"_s, QString::number(options.operations), u"--bulk-receipts"_s,
                       QString::number(options.operations)})
        , m_random(options.seed) {}

    QueueSoakTally run() {
        QueueSoakTally tally;
        if (!m_devserver.isRunning())
            qFatal("erp-devserver did not start: %s", qPrintable(m_devserver.output()));
        ErpApiClient api(m_devserver.baseUrl());
        api.setRetryBaseDelay(1ms);
        if (!signInToDevServer(api, 1))
            qFatal("cannot sign in to erp-devserver");
        // The fault endpoints lie beside the API and not under it, so the trailing "/api" is cut
        // from the base address. A client of its own also keeps this control traffic apart from
        // the client under test.
        m_faults = std::make_unique<ErpApiClient>(m_devserver.baseUrl().chopped(int(qstrlen("/api"))));
        TestEngine engine;
        auto queue = std::make_unique<PdaOfflineQueue>(api, engine.messenger());
        queue->setRequestTimeout(kRequestTimeout);
        auto counts = std::make_unique<StocktakeSession>(api, engine.messenger());

        prepare(api, tally);
        // Taken after the documents exist and before the first operation, so that later
        // differences come from the operations alone.
        const auto before = bulkStock(m_devserver.databaseFile());
        for (Operation& op : m_operations) {
            weather(*queue, *counts, tally);
            firstTry(*queue, *counts, op, tally);
        }

        // The network is back for good; the first replays meet more trouble.
        bringNetworkBack();
        clearFaults();
        for (int round = 0; round < kReplayRounds; ++round) {
            // Rounds 0 to 2 meet faults, and only a clean round may end the loop, so at least four
            // rounds run. Whatever still waits after the sixteenth is reported as left pending.
            const bool faulty = round < kFaultyReplayRounds;
            if (faulty)
                armReplayFaults(tally);
            awaitTask(queue->flush(), 600000);
            awaitTask(counts->flushPending(), 600000);
            // The timed end of an outage must be settled before clearFaults() forgets the outage,
            // or its request could still be under way in the next round.
            settleOutage();
            clearFaults();
            // The pending counts include the entries given up, so equal numbers mean that nothing
            // is left which another round would send.
            if (!faulty && queue->pendingCount() == queue->failedCount() &&
                counts->pendingCount() == counts->failedCount())
                break;
        }
        // What the terminal still holds is read from its own database files, independently of the
        // counters of the two objects being tested.
        const std::map<qint64, bool> rows = queueRows(engine);
        const std::map<qint64, bool> countRows = pendingCounts(engine);
        // Both objects finish their disposal before they are destroyed, and the channels are
        // drained while the engine, a local of this method, still exists.
        awaitTask(queue->dispose());
        awaitTask(counts->dispose());
        queue.reset();
        counts.reset();
        drainChannels(engine.messenger());

        judge(tally, before, rows, countRows);
        return tally;
    }

private:
    // The operations, the four kinds in turn, each on its own bulk product.
    void prepare(ErpApiClient& api, QueueSoakTally& tally) {
        const QString file = m_devserver.databaseFile();
        // Keyed by order number, with the columns in query order: 1 is the order id, 2 the line
        // id, 3 the required quantity. The map holds one line per order.
        std::map<QString, BookRow> picks;
        for (BookRow& r : readServiceBooks(file, u"SELECT p.pick_no, p.id, i.id, i.required_qty FROM picks p "
                                                 "JOIN pick_items i ON i.pick_id = p.id WHERE p.pick_no "
                                                 "LIKE 'JH-BULK-%'"_s))
            picks[r[0]] = std::move(r);
        // Keyed by receipt number; column 1 is the receipt id and column 2 the quantity that
        // completing it should add to stock.
        std::map<QString, BookRow> receipts;
        for (BookRow& r : readServiceBooks(file, u"SELECT r.receipt_no, r.id, i.received_qty FROM receipts r "
                                                 "JOIN receipt_items i ON i.receipt_id = r.id WHERE "
                                                 "r.receipt_no LIKE 'JS-BULK-%'"_s))
            receipts[r[0]] = std::move(r);
        const auto stock = bulkStock(file);
        for (int i = 0; i < m_options.operations; ++i) {
            Operation op;
            const QString number = u"%1"_s.arg(i + 1, 5, 10, QChar(u'0'));
            op.kind = Kind(i % kKinds);
            // The fault moves on only after all four kinds had their turn, so 36 operations in a
            // row cover each pairing of kind and fault. For i = 5 this gives a damage-out with
            // fault 1, the "500".
            op.fault = (i / kKinds) % kFaultKinds;
            op.code = u"BULK-"_s + number;
            // at() throws if the server has no such bulk product, so a missing product ends the
            // run here and does not become product 0.
            op.productId = stock.at(op.code).first;
            switch (op.kind) {
            case Kind::pick: {
                const auto found = picks.find(u"JH-BULK-"_s + number);
                if (found == picks.end())
                    qFatal("erp-devserver has no bulk pick order %s", qPrintable(number));
                op.documentId = found->second[1].toLongLong();
                op.pickLineId = found->second[2].toLongLong();
                op.quantity = found->second[3].toDouble();
                ++tally.picks;
                break;
            }
            case Kind::adjust:
                op.quantity = 1;
                // Serves as the key to the damage-out in the service's books, because the document
                // id is unknown when the answer to its creation is lost. With the default seed, i
                // = 5 gives SOAK-20261217-5.
                op.reason = u"SOAK-%1-%2"_s.arg(m_options.seed).arg(i);
                ++tally.adjustments;
                break;
            case Kind::receipt: {
                const auto found = receipts.find(u"JS-BULK-"_s + number);
                if (found == receipts.end())
                    qFatal("erp-devserver has no bulk receipt %s", qPrintable(number));
                op.documentId = found->second[1].toLongLong();
                op.quantity = found->second[2].toDouble();
                ++tally.receipts;
                break;
            }
            case Kind::count:
                // Counts fall on i = 3, 7, 11 and so on, which gives 1, 2, 3 and then 1 again. It
                // is never 0, so a count that was not handed in cannot pass for a booked one.
                op.quantity = double(1 + i % 3);
                // Created now, while no fault is armed yet, so that only the clerk's part of the
                // count meets trouble.
                op.documentId = createCountTask(api, op.productId);
                ++tally.counts;
                break;
            }
            m_operations.push_back(std::move(op));
        }
        tally.operations = m_options.operations;
    }

    // A count task of the central warehouse listing one product.
    static qint64 createCountTask(ErpApiClient& api, qint64 productId) {
        Json item = Json::object();
        item["product_id"] = productId;
        item["actual_quantity"] = 0;
        Json body = Json::object();
        body["warehouse_id"] = kWarehouse;
        body["status"] = "pending";
        body["check_mode"] = "full";
        body["count_mode"] = "open";
        body["items"] = Json::array({item});
        const ApiResult<Json> created = awaitTask(api.post(u"/stock-counts"_s, body));
        const Json* data = created.isSuccess() ? jsonMap(jsonAt(created.data(), "data")) : nullptr;
        // A failed request, an answer without data and an unreadable id all come out as 0, which
        // the check below treats as fatal.
        const qint64 id = data ? jsonIntTruncOrNull(jsonAt(*data, "id")).value_or(0) : 0;
        if (id <= 0)
            qFatal("erp-devserver did not create a count task");
        return id;
    }

    // Between two operations the network may go down, or come back; when it
    // comes back the terminal replays what it kept, as its reachability
    // trigger does.
    void weather(PdaOfflineQueue& queue, StocktakeSession& counts, QueueSoakTally& tally) {
        // One draw per call, whose odds depend on the present state: 1 in 5 to come back when
        // down, 1 in 40 to go down when up.
        if (m_random.bounded(m_outage ? kOutageEndOdds : kOutageStartOdds) != 0)
            return;
        if (!m_outage) {
            takeNetworkDown();
            ++tally.outages;
            return;
        }
        bringNetworkBack();
        awaitTask(queue.flush(), 600000);
        awaitTask(counts.flushPending(), 600000);
    }

    void firstTry(PdaOfflineQueue& queue, StocktakeSession& counts, Operation& op, QueueSoakTally& tally) {
        // Noted for judge(), since m_outage will have changed by then. During an outage the
        // operation's own fault is not armed, and the try is tallied as "network down".
        op.underOutage = m_outage.has_value();
        const FaultKind* fault = op.underOutage ? nullptr : &kFaults[op.fault];
        if (fault && !fault->action)
            fault = nullptr;
        ++tally.faults[op.underOutage ? kNetworkDown : QString::fromLatin1(kFaults[op.fault].name)];
        switch (op.kind) {
        case Kind::pick: {
            // The write-back or the completion itself meets the fault.
            if (fault)
                arm(*fault,
                    u"/api/pda/picks/%1/%2"_s.arg(op.documentId).arg(coin() ? u"pick"_s : u"complete"_s));
            const PdaSendResult done = awaitTask(queue.sendOrQueue(PdaOperation::pickCompletion(
                                                     op.documentId, {{op.pickLineId, op.quantity}})),
                                                 60000);
            heard(op, done, tally, true);
            break;
        }
        case Kind::receipt: {
            if (fault)
                arm(*fault, u"/api/pda/receipts/%1/complete"_s.arg(op.documentId));
            const PdaSendResult done =
                awaitTask(queue.sendOrQueue(PdaOperation::receiptCompletion(op.documentId)), 60000);
            heard(op, done, tally, true);
            break;
        }
        case Kind::adjust: {
            // The creation or its confirmation meets the fault.
            const bool onCreation = coin();
            if (fault)
                arm(*fault, onCreation ? u"/api/pda/adjusts"_s : u"/api/pda/adjusts/*"_s);
            PdaAdjustDraft draft;
            draft.type = u"damage"_s;
            draft.typeLabel = u"报损"_s;
            draft.warehouseId = kWarehouse;
            draft.reason = op.reason;
            draft.lines = {{op.productId, op.quantity, 3.5}};
            const PdaSendResult created =
                awaitTask(queue.sendOrQueue(PdaOperation::adjustCreation(draft)), 60000);
            // A creation that was sent is only half the work, so it is not noted as done; the
            // confirmation decides. If the creation was kept or refused, no confirmation is tried
            // here and this answer is the final one.
            heard(op, created, tally, created.outcome != PdaSendResult::Outcome::sent);
            if (created.outcome == PdaSendResult::Outcome::sent) {
                const qint64 id = jsonIntTruncOrNull(jsonAt(created.answer, "id")).value_or(0);
                const PdaSendResult confirmed = awaitTask(
                    queue.sendOrQueue(PdaOperation::adjustConfirmation(id, draft.typeLabel)), 60000);
                heard(op, confirmed, tally, true);
            }
            break;
        }
        case Kind::count:
            countAndSubmit(counts, op, fault, tally);
            break;
        }
        // The operation's own fault goes; the network stays as it was.
        const bool down = m_outage.has_value();
        // This removes faults that did not fire, for example one armed for a confirmation that was
        // not reached. It also removes the outage, which is why its state is read beforehand and
        // the network taken down again afterwards.
        clearFaults();
        if (down)
            takeNetworkDown();
    }

    // Downloads the task, counts its product by scans, and submits the count;
    // the upload of the quantities or the hand-in meets the fault.
    void countAndSubmit(StocktakeSession& counts, Operation& op, const FaultKind* fault,
                        QueueSoakTally& tally) {
        // The fault is armed only after the download and the scans, so a download can fail here
        // through an outage but not through the operation's own fault.
        awaitTask(counts.start(op.documentId, u"盘点 %1"_s.arg(op.documentId), kWarehouse, u"总仓"_s), 60000);
        for (int scan = 0; scan < int(op.quantity); ++scan) {
            // Each scan adds one, so a quantity of 3 takes three scans.
            if (!awaitTask(counts.recordScan(op.productId, 1), 60000)) {
                // Not in the list (its download failed): the clerk sees the
                // product is unknown and counts nothing.
                op.heardRefused = true;
                ++tally.refused;
                return;
            }
        }
        if (fault) {
            const QString task = u"/api/stock-counts/%1"_s.arg(op.documentId);
            // A conflict is the service's word for a task handed in already:
            // it comes only from a hand-in that landed before.
            if (QByteArray(fault->action) == "status" && fault->status == 409)
                arm({fault->name, "apply_then_status", 409}, task + u"/submit"_s, "POST");
            else if (coin())
                arm(*fault, task + u"/items"_s, "PUT");
            else
                arm(*fault, task + u"/submit"_s, "POST");
        }
        const bool submitted = awaitTask(counts.submit(), 600000);
        // A blank message counts as no message, because it would tell the clerk nothing.
        const bool told = counts.lastMessage().has_value() && !counts.lastMessage()->trimmed().isEmpty();
        // Done means accepted without any remark. An accepted count with a message is noted as
        // refused, so that judge() takes a missing booking as one the clerk knows about.
        if (submitted && !told) {
            op.heardDone = true;
            ++tally.sentAtOnce;
        } else if (submitted) {
            op.heardRefused = true; // taken, with a word on what did not go up
            ++tally.refused;
        } else {
            // Stored for upload, or refused for good (then its row says so).
            ++tally.queued;
        }
    }

    // Notes what the clerk was told; `last` marks the operation's final step.
    static void heard(Operation& op, const PdaSendResult& result, QueueSoakTally& tally, bool last) {
        switch (result.outcome) {
        case PdaSendResult::Outcome::sent:
            // An earlier step that went through leaves no mark; otherwise a damage-out created but
            // not confirmed would pass as heard done.
            if (last) {
                op.heardDone = true;
                ++tally.sentAtOnce;
            }
            break;
        case PdaSendResult::Outcome::queued:
            op.rows.insert(result.rowId);
            // If the request may have been booked, the clerk was told to check, which makes the
            // operation visible even when it is missing from the books later.
            op.heardRefused = op.heardRefused || result.mayHaveBeenBooked;
            ++tally.queued;
            break;
        case PdaSendResult::Outcome::refused:
            // A refusal without a text does not count as told, so an operation refused that way
            // and not booked ends up as lost silently.
            op.heardRefused = !result.message.trimmed().isEmpty();
            ++tally.refused;
            break;
        // Leaves no trace on the operation: if the books do not show it either, it is judged as
        // lost silently.
        case PdaSendResult::Outcome::dropped:
            break;
        }
    }

    // Sorts each operation by comparing the books, the rows left on the terminal and what the
    // clerk heard. The order of the verdicts is part of the rule: a double booking outweighs
    // everything, a waiting row comes before the booked check, and the clerk's knowledge matters
    // only if nothing was booked.
    void judge(QueueSoakTally& tally, const std::map<QString, std::pair<qint64, double>>& before,
               const std::map<qint64, bool>& rows, const std::map<qint64, bool>& countRows) {
        const QString file = m_devserver.databaseFile();
        const auto after = bulkStock(file);
        std::map<qint64, QString> pickStatus;
        for (const BookRow& r :
             readServiceBooks(file, u"SELECT id, status FROM picks WHERE pick_no LIKE 'JH-BULK-%'"_s))
            pickStatus[r[0].toLongLong()] = r[1];
        std::map<qint64, QString> receiptStatus;
        for (const BookRow& r :
             readServiceBooks(file, u"SELECT id, status FROM receipts WHERE receipt_no LIKE 'JS-BULK-%'"_s))
            receiptStatus[r[0].toLongLong()] = r[1];
        // Keeps a list per reason, because two documents with the same reason show that one
        // creation was carried out twice.
        std::map<QString, std::vector<QString>> adjustStatus;
        for (const BookRow& r :
             readServiceBooks(file, u"SELECT reason, status FROM adjusts WHERE reason LIKE 'SOAK-%'"_s))
            adjustStatus[r[0]].push_back(r[1]);
        std::map<qint64, std::pair<QString, double>> countStatus;
        for (const BookRow& r :
             readServiceBooks(file, u"SELECT c.id, c.status, COALESCE(i.actual_qty, 0) FROM "
                                    "stock_counts c JOIN stock_count_items i ON "
                                    "i.stock_count_id = c.id"_s))
            countStatus[r[0].toLongLong()] = {r[1], r[2].toDouble()};

        for (const Operation& op : m_operations) {
            const QString what = u"%1 %2"_s.arg(
                kindName(op.kind), op.kind == Kind::adjust ? op.reason : QString::number(op.documentId));
            const QString fault = op.underOutage ? kNetworkDown : QString::fromLatin1(kFaults[op.fault].name);
            bool givenUp = false;
            bool pending = false;
            for (qint64 row : op.rows) {
                const auto found = rows.find(row);
                // The conditional picks which of the two flags is set: true in the map means given
                // up, false means still waiting.
                if (found != rows.end())
                    (found->second ? givenUp : pending) = true;
            }
            // How much of the work the service holds: stock moved, or counted.
            double done = 0;
            bool twice = false;
            // Stays true for damage-outs, for which the stock movement alone is the proof.
            bool finished = true; // the document reached its end state with it
            std::vector<QString> documents;
            switch (op.kind) {
            case Kind::pick:
                done = before.at(op.code).second - after.at(op.code).second;
                // An order missing from the books yields an empty status here and so counts as not
                // completed.
                finished = pickStatus[op.documentId] == u"completed"_s;
                break;
            case Kind::receipt:
                done = after.at(op.code).second - before.at(op.code).second;
                finished = receiptStatus[op.documentId] == u"completed"_s;
                break;
            case Kind::adjust:
                done = before.at(op.code).second - after.at(op.code).second;
                documents = adjustStatus[op.reason];
                // Two documents count as twice even if only one of them was confirmed and the
                // stock moved once.
                twice = documents.size() > 1;
                break;
            case Kind::count: {
                const auto& [status, counted] = countStatus[op.documentId];
                finished = status == u"submitted"_s;
                // Quantities uploaded without the hand-in are worth nothing yet, so they count as
                // 0.
                done = finished ? counted : 0;
                // Looks at the uploaded quantity itself, so a doubled upload shows even before the
                // hand-in: 2 scans that arrive as 4 are reported.
                twice = counted > op.quantity + 1e-9;
                const auto row = countRows.find(op.documentId);
                if (row != countRows.end())
                    (row->second ? givenUp : pending) = true;
                break;
            }
            }
            // Stock quantities are doubles, so a small tolerance keeps rounding from looking like
            // a second booking. A damage-out of 1 that lowers the stock from 10 to 8 gives 2 and
            // is caught.
            twice = twice || done > op.quantity + 1e-9;
            const bool booked = qAbs(done - op.quantity) < 1e-9;
            const bool visible = op.heardRefused || givenUp;
            if (twice) {
                ++tally.bookedTwice;
                // The first arg() call fills the first two markers together and the later calls
                // fill the lowest one left, giving for example "damage-out SOAK-20261217-5 (500):
                // booked more than once, 2 instead of 1".
                problem(tally, u"%1 (%2): booked more than once, %3 instead of %4"_s.arg(what, fault)
                                   .arg(done)
                                   .arg(op.quantity));
            } else if (pending) {
                ++tally.leftPending;
                problem(tally, u"%1 (%2): still waiting for upload"_s.arg(what, fault));
            } else if (booked) {
                ++tally.appliedOnce;
                ++tally.appliedByKind[kindName(op.kind)];
                // Queue operations show a later replay through the row kept for them. Counts keep
                // no row id in the operation, so not having heard "done" is the sign for them.
                if (!op.heardDone && (!op.rows.empty() || op.kind == Kind::count))
                    ++tally.appliedAfterReplay;
                if (!finished) {
                    ++tally.saidDoneButNot;
                    problem(tally, u"%1 (%2): stock moved, document not finished"_s.arg(what, fault));
                }
            } else if (done != 0) {
                // Any other amount, such as 3 of 5 or a movement the wrong way, shares the counter
                // for double bookings; the text gives the real figures.
                ++tally.bookedTwice;
                problem(tally, u"%1 (%2): %3 booked, not %4"_s.arg(what, fault).arg(done).arg(op.quantity));
            } else if (op.heardDone) {
                ++tally.saidDoneButNot;
                problem(tally,
                        u"%1 (%2): the clerk heard it was done, the service has nothing"_s.arg(what, fault));
            } else if (!visible) {
                ++tally.lostSilently;
                problem(tally, u"%1 (%2): neither booked nor shown as failed"_s.arg(what, fault));
            } else if (op.kind == Kind::adjust && !documents.empty()) {
                // No stock moved, yet a document with this reason exists: it was created without
                // taking effect, and the clerk knows to look at it.
                ++tally.visiblyToCheck;
            } else {
                ++tally.visiblyNotApplied;
            }
        }
    }

    static void problem(QueueSoakTally& tally, const QString& text) {
        // Only the texts stop at 20; the counters go on, so problemCount() stays complete.
        if (tally.problems.size() < 20)
            tally.problems << text;
    }

    // Every row left in the queue: given up (true) or still to send (false).
    static std::map<qint64, bool> queueRows(TestEngine& engine) {
        // SQLite yields 1 or 0 for the comparison, which terminalRows() turns into the given-up
        // flag.
        return terminalRows(engine, QString::fromLatin1(PdaOfflineQueue::kFileName),
                            u"SELECT id, attempts >= %1 FROM queue"_s.arg(PdaOfflineQueue::kMaxAttempts));
    }

    // Every count left for upload, by task: given up (true) or still to send.
    static std::map<qint64, bool> pendingCounts(TestEngine& engine) {
        return terminalRows(engine, u"countwell.db"_s, u"SELECT task_id, given_up <> 0 FROM pending"_s);
    }

    // Expects a query with the key in column 0 and the given-up flag in column 1. It opens a
    // connection of its own on the engine's messenger and closes it before returning.
    static std::map<qint64, bool> terminalRows(TestEngine& engine, const QString& file, const QString& sql) {
        platform::SqliteClient sqlite(engine.messenger());
        auto db = awaitTask(sqlite.open(file)).value();
        const auto result = awaitTask(db->query(sql));
        std::map<qint64, bool> rows;
        for (qsizetype i = 0; i < result.value().size(); ++i)
            rows[result.value().value(i, 0).toLongLong()] = result.value().value(i, 1).toInt() != 0;
        awaitTask(db->close());
        return rows;
    }

    bool coin() { return m_random.bounded(2) == 0; }

    // Registers a fault for the next `count` matching requests and returns its id, or 0 if the
    // answer holds none. An empty path or a null method is left out of the body, so the fault is
    // not narrowed by it. A refused fault ends the run, since the soak would otherwise pass
    // without the trouble it claims to have met.
    qint64 arm(const FaultKind& fault, const QString& path, const char* method = "POST", int count = 1) {
        Json body{{"action", fault.action}, {"count", count}};
        if (!path.isEmpty())
            body["path"] = path.toStdString();
        if (method)
            body["method"] = method;
        if (fault.status)
            body["status"] = fault.status;
        // Wrapped in QByteArray so that the text is compared and not the two pointers.
        if (QByteArray(fault.action) == "stall")
            body["ms"] = 1500; // well past the request's time limit; then served
        const ApiResult<Json> armed = awaitTask(m_faults->post(u"/__dev/faults"_s, body));
        if (!armed.isSuccess())
            qFatal("erp-devserver refused a fault");
        const Json* data = jsonMap(jsonAt(armed.data(), "data"));
        return data ? jsonIntTruncOrNull(jsonAt(*data, "id")).value_or(0) : 0;
    }

    // The network is down: every connection to the service breaks before it
    // is served, as a dead link or a refused connection looks to the client.
    void takeNetworkDown() { m_outage = arm({"network down", "drop", 0}, QString(), nullptr, 1000000); }

    void bringNetworkBack() {
        // Makes the call harmless when the network is up, as it may be after the last operation.
        if (!m_outage)
            return;
        (void)awaitTask(m_faults->send("DELETE", u"/__dev/faults/%1"_s.arg(*m_outage), std::nullopt, {}));
        m_outage.reset();
    }

    // A few failures among the replays: errors, drops, time-outs, spoilt
    // answers; and now and then the network drops out for a moment mid-replay.
    void armReplayFaults(QueueSoakTally& tally) {
        // Leaves out the fault-free entry and the 409 and 422 refusals.
        static const FaultKind kReplay[] = {kFaults[1], kFaults[2], kFaults[3],
                                            kFaults[4], kFaults[5], kFaults[6]};
        for (const FaultKind& fault : kReplay) {
            // Six faults on two paths, each for 1 to 3 requests, make 12 to 36 failures per round.
            for (const char* path : {"/api/pda/*", "/api/stock-counts/*"})
                arm(fault, QString::fromLatin1(path), nullptr, 1 + int(m_random.bounded(3)));
        }
        if (coin()) {
            takeNetworkDown();
            ++tally.outages;
            const int lift = int(m_random.bounded(300));
            // Fires from the event loop while the replays are being awaited, 0 to 299 ms after
            // arming, so the link can return in the middle of a flush. With m_faults as context
            // object, the timer dies together with the client it uses.
            QTimer::singleShot(lift, m_faults.get(), [this] {
                if (m_outage) {
                    // A callback cannot wait for the answer, so the running request is kept in the
                    // member for settleOutage() to await.
                    m_lifting.emplace(
                        m_faults->send("DELETE", u"/__dev/faults/%1"_s.arg(*m_outage), std::nullopt, {}));
                    m_outage.reset();
                }
            });
            m_liftPending = true;
        }
    }

    // The outage of a replay round ends, whether or not the round outlasted it.
    void settleOutage() {
        if (!m_liftPending)
            return;
        // If the replays ended before the timer fired, events are processed until it does; the
        // callback then sets m_lifting and empties m_outage, which ends the loop.
        while (!m_lifting && m_outage)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (m_lifting)
            (void)awaitTask(std::move(*m_lifting));
        m_lifting.reset();
        m_liftPending = false;
    }

    // Deletes every armed fault on the server, the outage included, so m_outage must be emptied
    // too or it would name a fault that no longer exists.
    void clearFaults() {
        (void)awaitTask(m_faults->send("DELETE", u"/__dev/faults"_s, std::nullopt, {}));
        m_outage.reset();
    }

    QueueSoakOptions m_options;
    // Declared before the clients and tasks that talk to the server, so it is destroyed after
    // them.
    DevServerProcess m_devserver;
    QRandomGenerator m_random;
    std::unique_ptr<ErpApiClient> m_faults;
    std::vector<Operation> m_operations;
    std::optional<qint64> m_outage; // the armed fault that keeps the network down
    // Set only between the timer callback and settleOutage().
    std::optional<QCoro::Task<ApiResult<Json>>> m_lifting;
    bool m_liftPending = false;
};

} // namespace

// Builds the summary from the counters alone; the maps print in key order, so two reports can be
// compared line by line.
QString QueueSoakTally::report() const {
    QString text;
    text += u"offline work soak: %1 operations (%2 pick completions, %3 damage-outs, %4 receipt completions, "
            "%5 count uploads)\n"_s.arg(operations)
                .arg(picks)
                .arg(adjustments)
                .arg(receipts)
                .arg(counts);
    text += u"  first-try faults:"_s;
    for (const auto& [name, count] : faults)
        text += u" %1 ×%2;"_s.arg(name).arg(count);
    text += u"\n  network outages: %1\n"_s.arg(outages);
    text += u"  first tries: %1 done at once, %2 kept for later, %3 refused\n"_s.arg(sentAtOnce)
                .arg(queued)
                .arg(refused);
    text += u"  booked exactly once: %1 (%2 of them by a later replay or upload;"_s.arg(appliedOnce)
                .arg(appliedAfterReplay);
    for (const auto& [kind, count] : appliedByKind)
        text += u" %1 ×%2;"_s.arg(kind).arg(count);
    text += u")\n"_s;
    text += u"  not booked, shown to the clerk: %1; damage-outs given up for the clerk to check: %2\n"_s
                .arg(visiblyNotApplied)
                .arg(visiblyToCheck);
    text += u"  problems: booked twice %1, lost silently %2, said done but not %3, left waiting %4\n"_s
                .arg(bookedTwice)
                .arg(lostSilently)
                .arg(saidDoneButNot)
                .arg(leftPending);
    // Each text goes in as the last argument, so percent signs within it are not taken for
    // markers.
    for (const QString& p : problems)
        text += u"    %1\n"_s.arg(p);
    return text;
}

QueueSoakTally runQueueSoak(const QueueSoakOptions& options) {
    // The temporary object lives just for this call, so each soak starts with its own server
    // process and fresh books.
    return Soak(options).run();
}

} // namespace testsupport

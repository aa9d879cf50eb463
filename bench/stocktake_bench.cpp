// The stocktake store's hot paths against what the database alone needs for
// the same work, measured in the same run on the same file:
//  - a scan (findByCode + recordScan with its counter refresh) against one
//    indexed lookup plus one committed UPDATE, on lists of 2,000, 20,000 and
//    100,000 products, both early in a count and when nearly all is counted;
//  - an unknown code (the unknown-code question's price) against one indexed
//    lookup of it, on the same lists;
//  - start() of a 2,000-line task against parsing the answer and inserting
//    2,000 rows in one transaction.
#include "bench_common.h"

#include "await_task.h"
#include "scripted_http_server.h"
#include "test_engine.h"

#include "api/api_client.h"
#include "platform/sqlite_client.h"
#include "state/stocktake_session.h"
#include "util/json_num.h"

#include <QCoreApplication>
#include <QDateTime>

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

constexpr int kRounds = 7;
constexpr int kScansPerRound = 300;
constexpr int kStartRounds = 9;
constexpr double kScanTarget = 3.0;
constexpr double kStartTarget = 2.0;
constexpr int kUnknownPerRound = 200;
constexpr double kUnknownTarget = 3.0;

// A task answer as the service sends it, `lines` count lines with nested products.
QByteArray taskAnswer(int lines) {
    static const char* const names[] = {"农夫山泉饮用天然水 550ml", "可口可乐 330ml 罐装",
                                        "康师傅红烧牛肉面 五连包",  "伊利纯牛奶 250ml×24",
                                        "金龙鱼大豆油 5L",          "维达抽纸 3层120抽"};
    QByteArray out = R"({"data":{"check":{"id":7,"status":"pending","items":[)";
    for (int i = 0; i < lines; ++i) {
        if (i)
            out += ',';
        const QByteArray id = QByteArray::number(i + 1);
        out += R"({"id":)" + QByteArray::number(500000 + i) + R"(,"product_id":)" + id + R"(,"system_qty":)" +
               QByteArray::number(i % 50) + R"(,"actual_qty":null,"product":{"id":)" + id + R"(,"name":")" +
               names[i % 6] + R"(","product_code":"SKU)" + id + R"(","barcode":")" + barcodeOf(i).toLatin1() +
               R"(","unit":"瓶"}})";
    }
    out += "]}}}";
    return out;
}

std::vector<int> randomProducts(int products, int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, products - 1);
    std::vector<int> chosen(size_t(count), 0);
    for (int& index : chosen)
        index = pick(random);
    return chosen;
}

struct ScanTimes {
    double floorMs = 0;
    double storeMs = 0;
};

// The floors look codes up through the index the store keeps on barcodes
// (trimmed and case-folded, as every lookup of the store uses it).
//
// One scan through the store and one through the database alone, taking
// turns, so that whatever else the disk is doing weighs on both alike.
// Milliseconds per scan for each.
QCoro::Task<ScanTimes> scans(StocktakeSession& store, platform::SqliteDatabase& db,
                             std::vector<int> products) {
    const QString lookup =
        u"SELECT id, name, sku, barcode, unit, system_qty, scanned_qty, item_id, updated_at "
        "FROM products WHERE LOWER(TRIM(barcode)) = ? LIMIT 1"_s;
    const QString update =
        u"UPDATE products SET scanned_qty = scanned_qty + ?, updated_at = ? WHERE id = ?"_s;
    ScanTimes total;
    for (size_t i = 0; i + 1 < products.size(); i += 2) {
        Clock::time_point start = Clock::now();
        const QVariantList code{barcodeOf(products[i])};
        const auto row = co_await db.query(lookup, code);
        if (!row || row.value().isEmpty())
            qFatal("the floor lost product %d", products[i]);
        const QVariantList change{1.0, QDateTime::currentMSecsSinceEpoch(), row.value().value(0, 0)};
        if (!(co_await db.execute(update, change)))
            qFatal("the floor could not update product %d", products[i]);
        total.floorMs += msSince(start);

        start = Clock::now();
        const std::optional<Json> found = co_await store.findByCode(barcodeOf(products[i + 1]));
        const qint64 id = found ? jsonIntOrNull(jsonAt(*found, "id")).value_or(0) : 0;
        if (id <= 0 || !(co_await store.recordScan(id, 1)))
            qFatal("the store lost product %d", products[i + 1]);
        total.storeMs += msSince(start);
    }
    const double pairs = double(products.size() / 2);
    co_return ScanTimes{total.floorMs / pairs, total.storeMs / pairs};
}

QCoro::Task<double> storeStart(StocktakeSession& store) {
    const Clock::time_point start = Clock::now();
    co_await store.start(7, u"基准盘点"_s, 3, u"主仓"_s);
    if (store.lastMessage())
        qFatal("start failed: %s", qPrintable(*store.lastMessage()));
    co_return msSince(start);
}

QCoro::Task<double> floorStart(platform::SqliteDatabase& db, QByteArray answer) {
    (void)co_await db.execute(u"DELETE FROM floor_products"_s);
    const Clock::time_point start = Clock::now();
    const Json parsed = Json::parse(answer.toStdString());
    QList<platform::SqlStatement> batch;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const Json& line : parsed["data"]["check"]["items"]) {
        const Json& product = line["product"];
        batch.append({u"INSERT INTO floor_products (id, name, sku, barcode, unit, system_qty, item_id, "
                      "scanned_qty, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)"_s,
                      {qlonglong(line["product_id"].get<qint64>()),
                       QString::fromStdString(product["name"].get<std::string>()),
                       QString::fromStdString(product["product_code"].get<std::string>()),
                       QString::fromStdString(product["barcode"].get<std::string>()),
                       QString::fromStdString(product["unit"].get<std::string>()),
                       line["system_qty"].get<double>(), qlonglong(line["id"].get<qint64>()), now}});
    }
    if (!(co_await db.batch(std::move(batch))))
        qFatal("the floor insert failed");
    co_return msSince(start);
}

void report(const char* what, double floorMs, double storeMs, double target) {
    const double ratio = storeMs / floorMs;
    std::printf("%-44s floor %8.3f ms   store %8.3f ms   ratio %5.2f  (target <= %.0fx: %s)\n", what, floorMs,
                storeMs, ratio, target, ratio <= target ? "met" : "MISSED");
    std::fflush(stdout);
}

QCoro::Task<void> scanBench(StocktakeSession& store, platform::SqliteDatabase& db, int products,
                            const char* label) {
    std::vector<double> floors;
    std::vector<double> stores;
    (void)co_await scans(store, db, randomProducts(products, 60, 1)); // warm the cache
    for (int round = 0; round < kRounds; ++round) {
        const ScanTimes times =
            co_await scans(store, db, randomProducts(products, 2 * kScansPerRound, 10 + round));
        floors.push_back(times.floorMs);
        stores.push_back(times.storeMs);
    }
    report(label, median(floors), median(stores), kScanTarget);
}

// An unknown code through the store (every form it tries: as scanned, case-
// folded, without leading zeros) against one search of the barcode index,
// taking turns. Milliseconds per code for each.
QCoro::Task<ScanTimes> unknownCodes(StocktakeSession& store, platform::SqliteDatabase& db, int round) {
    const QString lookup =
        u"SELECT id, name, sku, barcode, unit, system_qty, scanned_qty, item_id, updated_at "
        "FROM products WHERE LOWER(TRIM(barcode)) = ? LIMIT 1"_s;
    ScanTimes total;
    for (int i = 0; i < kUnknownPerRound; ++i) {
        // Leading zeros and letters, so that every form is tried.
        const QString code = u"00X-Unknown-"_s + QString::number(round * kUnknownPerRound + i);
        Clock::time_point start = Clock::now();
        const QVariantList arguments{code.toLower()};
        const auto row = co_await db.query(lookup, arguments);
        if (!row || !row.value().isEmpty())
            qFatal("the floor found an unknown code");
        total.floorMs += msSince(start);

        start = Clock::now();
        if (co_await store.findByCode(code))
            qFatal("the store found an unknown code");
        total.storeMs += msSince(start);
    }
    co_return ScanTimes{total.floorMs / kUnknownPerRound, total.storeMs / kUnknownPerRound};
}

QCoro::Task<void> unknownBench(StocktakeSession& store, platform::SqliteDatabase& db, int products) {
    std::vector<double> floors;
    std::vector<double> stores;
    (void)co_await unknownCodes(store, db, 99); // warm the cache
    for (int round = 0; round < kRounds; ++round) {
        const ScanTimes times = co_await unknownCodes(store, db, round);
        floors.push_back(times.floorMs);
        stores.push_back(times.storeMs);
    }
    const QByteArray label = "unknown code, " + QByteArray::number(products) + " products";
    report(label.constData(), median(floors), median(stores), kUnknownTarget);
}

QCoro::Task<void> run(testsupport::ScriptedHttpServer& server, engine::Messenger& messenger) {
    ErpApiClient api(server.url(u"/api"_s));
    StocktakeSession store(api, messenger);
    co_await store.loadCounters();
    platform::SqliteClient client(messenger);
    auto opened = co_await client.open(u"countwell.db"_s);
    if (!opened)
        qFatal("cannot open the database: %s", qPrintable(opened.error().message));
    platform::SqliteDatabase& db = *opened.value();

    std::printf("stocktake store: the real sqlite service (WAL, synchronous=FULL) in a temporary home\n");
    // What a round trip to the database costs before any work.
    {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < 500; ++i)
            (void)co_await db.query(u"SELECT 1"_s);
        std::printf("%-44s %8.3f ms\n", "round trip of a trivial query", msSince(start) / 500);
    }
    for (int products : {2000, 20000, 100000}) {
        co_await bench::fillProducts(db, products);
        co_await store.loadCounters();
        if (store.totalCount() != products)
            qFatal("the list holds %d of %d products", store.totalCount(), products);
        const QByteArray early = "scan, " + QByteArray::number(products) + " products, early in the count";
        co_await scanBench(store, db, products, early.constData());

        // Late in a count nearly every product holds a quantity: the counters
        // must not cost more for it.
        (void)co_await db.execute(u"UPDATE products SET scanned_qty = 1 WHERE id % 10 <> 0"_s);
        co_await store.loadCounters();
        const QByteArray late = "scan, " + QByteArray::number(products) + " products, 90% counted";
        co_await scanBench(store, db, products, late.constData());

        co_await unknownBench(store, db, products);
    }

    const QByteArray answer = taskAnswer(2000);
    // With a charset in the type the test server sends the body as it is;
    // plain "application/json" it compresses, slowly enough to time the test
    // server instead of the terminal.
    server.script("GET", "/api/stock-counts/7",
                  testsupport::ScriptedAnswer::raw(200, answer, "application/json; charset=utf-8"));
    (void)co_await db.execute(
        u"CREATE TABLE IF NOT EXISTS floor_products (id INTEGER PRIMARY KEY, name TEXT NOT "
        "NULL, sku TEXT, barcode TEXT, unit TEXT, system_qty REAL DEFAULT 0, scanned_qty REAL "
        "DEFAULT 0, item_id INTEGER, updated_at INTEGER)"_s);
    (void)co_await db.execute(u"CREATE INDEX IF NOT EXISTS idx_floor_barcode ON floor_products(barcode)"_s);
    (void)co_await db.execute(u"CREATE INDEX IF NOT EXISTS idx_floor_sku ON floor_products(sku)"_s);
    std::vector<double> floors;
    std::vector<double> stores;
    (void)co_await floorStart(db, answer);
    (void)co_await storeStart(store);
    for (int round = 0; round < kStartRounds; ++round) {
        floors.push_back(co_await floorStart(db, answer));
        stores.push_back(co_await storeStart(store));
    }
    report("start, 2000-line task (download included)", median(floors), median(stores), kStartTarget);
    {
        std::vector<double> gets;
        for (int round = 0; round < 5; ++round) {
            const Clock::time_point start = Clock::now();
            (void)co_await api.get(u"/stock-counts/7"_s);
            gets.push_back(msSince(start));
        }
        std::printf("%-44s %8.3f ms\n", "download alone", median(gets));
    }
    (void)co_await db.close();
    co_await store.dispose();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testsupport::ScriptedHttpServer server;
    testsupport::TestEngine engine;
    testsupport::awaitTask(run(server, engine.messenger()), 30 * 60 * 1000);
    testsupport::drainChannels(engine.messenger());
    return 0;
}

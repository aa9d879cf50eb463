/*
 * Gives a test a signed-in client and a stocktake store, plus a direct sqlite handle for checking
 * with plain SQL what the local database holds. Building it starts the server and signs in; no
 * count is started until the test calls startOpenCount(). The SQL helpers share the one handle
 * that raw() opens, and they abort the run on a failed statement, so callers get no error to
 * handle. Teardown needs the engine, whose messenger carries the database calls.
 */
#pragma once

#include "await_task.h"
#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "open_count.h"
#include "recording_scan_feedback.h"
#include "test_engine.h"

#include "api/api_client.h"
#include "platform/sqlite_client.h"
#include "state/stocktake_session.h"
#include "util/json_num.h"

#include <QTest>

#include <memory>

// A signed-in client of a real erp-devserver, the real local stocktake store
// over the real sqlite service, and the first pending count task of store 1
// started into it (a full open count, so every line has a book quantity).
struct StocktakeFixture {
    StocktakeFixture()
        : api(devserver.baseUrl())
        , store(std::make_unique<StocktakeSession>(api, engine.messenger())) {
        if (!devserver.isRunning())
            qFatal("erp-devserver did not start: %s", qPrintable(devserver.output()));
        if (!testsupport::signInToDevServer(api))
            qFatal("demo login failed");
    }
    // The store and the handle go while the engine still lives. Channels are drained before, for
    // calls in flight, and again after, for whatever the two resets sent.
    ~StocktakeFixture() {
        testsupport::drainChannels(engine.messenger());
        store.reset();
        rawDb.reset();
        testsupport::drainChannels(engine.messenger());
    }

    qint64 startOpenCount() { return startPendingOpenCount(api, *store); }

    // Opens the database on first use and keeps it, so later helpers reuse the handle.
    platform::SqliteDatabase& raw() {
        if (!rawDb) {
            platform::SqliteClient client(engine.messenger());
            rawDb = std::move(testsupport::awaitTask(client.open(QStringLiteral("countwell.db"))).value());
        }
        return *rawDb;
    }
    QList<QVariantList> rows(const QString& sql, const QVariantList& arguments = {}) {
        auto answer = testsupport::awaitTask(raw().query(sql, arguments));
        if (!answer)
            qFatal("query failed: %s", qPrintable(answer.error().message));
        return answer.value().rows();
    }
    void exec(const QString& sql, const QVariantList& arguments = {}) {
        auto answer = testsupport::awaitTask(raw().execute(sql, arguments));
        if (!answer)
            qFatal("statement failed: %s", qPrintable(answer.error().message));
    }
    // Barcodes of listed products, in row order.
    QStringList barcodes(int count) {
        QStringList codes;
        for (const QVariantList& row : rows(QStringLiteral("SELECT barcode FROM products WHERE barcode <> '' "
                                                           "ORDER BY id LIMIT ?"),
                                            {count}))
            codes << row.at(0).toString();
        return codes;
    }
    // Gives -1 for a barcode with no product row, which differs from a listed product counted 0
    // times.
    double counted(const QString& barcode) {
        const auto found =
            rows(QStringLiteral("SELECT scanned_qty FROM products WHERE barcode = ?"), {barcode});
        return found.isEmpty() ? -1 : found.first().at(0).toDouble();
    }

    // Declaration order matters: api takes its address from devserver, and store uses api and the
    // engine's messenger.
    testsupport::DevServerProcess devserver;
    testsupport::TestEngine engine;
    ErpApiClient api;
    std::unique_ptr<StocktakeSession> store;
    testsupport::RecordingScanFeedback feedback;
    std::unique_ptr<platform::SqliteDatabase> rawDb;
};

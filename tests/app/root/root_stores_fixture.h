#pragma once

#include "await_task.h"
#include "scripted_http_server.h"
#include "test_engine.h"

#include "api/api_client.h"
#include "main/stocktake_app_state.h"
#include "platform/preferences.h"
#include "state/pda_offline_queue.h"
#include "state/stocktake_session.h"

#include <QTest>

#include <memory>

// The root's stores over the real sqlite service (in a private home) and a
// client of `baseUrl`, with helpers that leave work waiting in each store the
// way the screens do when the network is down.
struct RootStoresFixture {
    explicit RootStoresFixture(const QString& baseUrl, const QString& home = {})
        : engine(home)
        , api(baseUrl)
        , rootPrefs(testsupport::awaitTask(platform::Preferences::load(engine.messenger())))
        , stores(std::make_unique<StocktakeAppState>(api, *rootPrefs, engine.messenger())) {
        api.setRetryBaseDelay(std::chrono::milliseconds(1));
        stores->offlineQueue().setRequestTimeout(std::chrono::seconds(5));
    }
    ~RootStoresFixture() {
        testsupport::drainChannels(engine.messenger());
        stores.reset();
        testsupport::drainChannels(engine.messenger());
    }

    // A count of task 7 whose upload failed: one row in "pending".
    static void scriptCountTask(testsupport::ScriptedHttpServer& server) {
        server.script("GET", "/api/stock-counts/7",
                      testsupport::ScriptedAnswer::json(200, R"({"data":{"check":{"id":7,"items":[
                {"id":101,"product_id":1,"system_qty":10,
                 "product":{"id":1,"name":"可乐","product_code":"SKU-1","barcode":"6901000000011"}}]}}})"));
    }
    void leaveACountWaiting(testsupport::ScriptedHttpServer& server) {
        scriptCountTask(server);
        QVERIFY(testsupport::awaitTask(
            stores->stocktake().start(7, QStringLiteral("月末盘点"), 3, QStringLiteral("主仓"))));
        QVERIFY(testsupport::awaitTask(stores->stocktake().recordScan(1, 2)));
        server.script("PUT", "/api/stock-counts/7/items", testsupport::ScriptedAnswer::json(500, "{}"));
        QVERIFY(!testsupport::awaitTask(stores->stocktake().submit()));
        QCOMPARE(stores->stocktake().pendingCount(), 1);
    }
    // A receipt completion that could not be sent.
    void leaveAnOperationWaiting(qint64 receiptId = 5) {
        const QString path = QStringLiteral("/pda/receipts/%1/complete").arg(receiptId);
        QVERIFY(testsupport::awaitTask(stores->offlineQueue().enqueue(
                    QStringLiteral("complete"), path, QStringLiteral("receipt"),
                    QStringLiteral("R-%1").arg(receiptId))) > 0);
    }
    // The service takes everything from now on.
    static void acceptUploads(testsupport::ScriptedHttpServer& server) {
        server.script("PUT", "/api/stock-counts/7/items", testsupport::ScriptedAnswer::json(200, "{}"));
        server.script("POST", "/api/stock-counts/7/submit", testsupport::ScriptedAnswer::json(200, "{}"));
        server.script("POST", "/api/pda/receipts/5/complete", testsupport::ScriptedAnswer::json(200, "{}"));
    }

    testsupport::TestEngine engine;
    ErpApiClient api;
    // The root's own handle (the session's may be another one over the same file).
    std::unique_ptr<platform::Preferences> rootPrefs;
    std::unique_ptr<StocktakeAppState> stores;
};

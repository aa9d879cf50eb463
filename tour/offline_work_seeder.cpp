/*
 * Fills the offline queue with two receipt completions, through storage plugins it starts itself.
 * leaveOfflineWork sets up a messenger with both plugins, lets seed sign in, find a receipt and
 * enqueue, and then takes everything down in a fixed order: queue, plugins, messenger.
 */
#include "offline_work_seeder.h"

#include "tour_support.h"

#include "api/api_client.h"
#include "api/pda_api.h"
#include "plugins/preferences/preferences_plugin.h"
#include "plugins/sqlite/sqlite_plugin.h"
#include "state/pda_offline_queue.h"

#include <engine/messenger.h>
#include <engine/plugin_registry.h>

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace tour {

namespace {

QCoro::Task<bool> seed(ErpApiClient& api, PdaOfflineQueue& queue, QString account, QString password) {
    if (!co_await signIn(api, account, password)) {
        std::fprintf(stderr, "tour: cannot sign in to look up a receipt\n");
        co_return false;
    }
    PdaApi pda(api);
    const auto receipts = co_await pda.receipts(1);
    qint64 receiptId = 0;
    // With several receipts in checking the last one wins; 0 stays as the mark for none found.
    for (const Json& receipt : receipts.data())
        if (receipt.value("status", std::string()) == "receiving")
            receiptId = receipt.value("id", qint64(0));
    if (receiptId == 0) {
        std::fprintf(stderr, "tour: the demo data has no receipt being checked\n");
        co_return false;
    }
    const qint64 kept = co_await queue.enqueue(u"complete"_s, PdaApi::receiptCompletePath(receiptId),
                                               u"receipt"_s, u"R-%1"_s.arg(receiptId));
    const qint64 refused = co_await queue.enqueue(u"complete"_s, PdaApi::receiptCompletePath(999999),
                                                  u"receipt"_s, u"R-999999"_s);
    // Awaited here, while the messenger and plugins are still up, so the queue is disposed of
    // before its destructor is reached.
    co_await queue.dispose();
    co_return kept > 0 && refused > 0;
}

} // namespace

bool leaveOfflineWork(const QString& apiBaseUrl, const QString& account, const QString& password) {
    QObject owner;
    auto* messenger = new engine::Messenger(&owner);
    std::map<QString, std::unique_ptr<engine::BasicPluginRegistrar>> registrars;
    for (const QString& name : {u"PreferencesPlugin"_s, u"SqlitePlugin"_s})
        registrars[name] = std::make_unique<engine::BasicPluginRegistrar>(name, *messenger, &owner);
    PreferencesPlugin::registerWith(registrars[u"PreferencesPlugin"_s].get());
    SqlitePlugin::registerWith(registrars[u"SqlitePlugin"_s].get());

    ErpApiClient api(apiBaseUrl);
    bool ok = false;
    {
        // The block ends the queue's life before the wait and teardown below, while api and
        // messenger, which it was given, still exist.
        PdaOfflineQueue queue(api, *messenger);
        ok = runTask(seed(api, queue, account, password));
    }
    // Let the storage service finish closing, then take the services down
    // before the messenger they answer through.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    // A copy of the list, since each delete removes a child from owner's own. The messenger is
    // left for owner to delete last.
    const auto children = owner.children();
    for (QObject* child : children)
        if (child != messenger)
            delete child;
    return ok;
}

} // namespace tour

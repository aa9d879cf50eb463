#include "warehouse_walk.h"

#include "dev_faults.h"
#include "main_window.h"
#include "tour_support.h"

#include "api/api_client.h"
#include "util/json_num.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>

using namespace Qt::StringLiterals;

namespace tour {

namespace {

// The barcode of the first line of the pick order numbered `pickNo`.
QCoro::Task<QString> firstCodeOf(QString apiBaseUrl, Credentials credentials, QString pickNo) {
    ErpApiClient api(apiBaseUrl);
    if (!co_await signIn(api, credentials.account, credentials.password))
        co_return QString();
    const ApiResult<Json> picks = co_await api.get(u"/pda/picks"_s);
    for (const Json& pick : ErpApiClient::extractList(picks.data())) {
        if (jsonText(jsonAt(pick, "pick_no")) != pickNo)
            continue;
        const ApiResult<Json> detail =
            co_await api.get(u"/pda/picks/"_s + QString::number(jsonId(jsonAt(pick, "id"))));
        for (const Json& line : jsonAt(jsonAt(detail.data(), "data"), "items"))
            if (const QString code = jsonText(jsonAt(jsonAt(line, "product"), "barcode")); !code.isEmpty())
                co_return code;
    }
    co_return QString();
}

// "完成拣货", answered yes.
bool completePick(QWidget& window) {
    return click(visibleChild<QAbstractButton>(window, u"completeButton"_s), "no complete button") &&
           waitForSheet(window, u"confirmDialog"_s, u"确认完成拣货？"_s) &&
           click(buttonIn(window, u"confirmDialog"_s, u"confirmButton"_s), "no confirm button");
}

bool back(QWidget& window, const QString& screen) {
    return click(buttonIn(window, screen, u"backButton"_s), "no back button") &&
           waitUntil([&] { return visibleChild(window, screen) == nullptr; });
}

} // namespace

bool walkPickingAndDamageOut(MainWindow& window, const QDir& out, const Credentials& credentials,
                             const QString& apiBaseUrl) {
    if (!click(homeTile(window, u"出库拣货"_s), "no picking tile on the home screen"))
        return false;
    QListView* orders = nullptr;
    if (!waitUntil([&] { return (orders = listRows(window, u"pickList"_s)) != nullptr; }, 30000))
        return fail("the picking list shows no order");
    bool ok = shoot(window, out, u"31-picking-orders"_s);
    tapRow(*orders, 0);
    if (!waitUntil([&] { return visibleChild(window, u"pickLineCard"_s) != nullptr; }, 30000))
        return fail("the pick order did not open with its lines");
    ok &= shoot(window, out, u"32-pick-detail"_s);

    QWidget* detail = visibleChild(window, u"pickDetailScreen"_s);
    QWidget* title = detail ? visibleChild(*detail, u"appBarTitle"_s) : nullptr;
    const QString code =
        title ? runTask(firstCodeOf(apiBaseUrl, credentials, title->property("text").toString())) : QString();
    auto* edit = detail ? visibleChild<QLineEdit>(*detail, u"scanEdit"_s) : nullptr;
    if (code.isEmpty() || !edit)
        return fail("no code of the pick order to scan");
    scan(edit, code);
    if (!waitUntil([&] { return visibleChild(window, u"scanResult"_s) != nullptr; }))
        return fail("the scanned code was not counted");
    ok &= shoot(window, out, u"33-pick-scanned"_s);
    const int pending = orders->model()->rowCount();
    if (!completePick(window) || !toastSays(window, u"拣货完成"_s))
        return fail("the pick order was not completed");
    ok &= shoot(window, out, u"35-pick-completed"_s);
    if (!back(window, u"pickDetailScreen"_s))
        return false;

    // The next order is completed while the network is down: kept, then
    // issued once it is back.
    if (!waitUntil([&] {
            orders = listRows(window, u"pickList"_s);
            return orders && orders->model()->rowCount() == pending - 1;
        }))
        return fail("the completed order is still listed");
    tapRow(*orders, 0);
    if (!waitUntil([&] { return visibleChild(window, u"pickLineCard"_s) != nullptr; }, 30000))
        return fail("the next pick order did not open");
    detail = visibleChild(window, u"pickDetailScreen"_s);
    title = visibleChild(*detail, u"appBarTitle"_s);
    const QString nextCode =
        title ? runTask(firstCodeOf(apiBaseUrl, credentials, title->property("text").toString())) : QString();
    edit = visibleChild<QLineEdit>(*detail, u"scanEdit"_s);
    if (nextCode.isEmpty() || !edit)
        return fail("no code of the next pick order to scan");
    scan(edit, nextCode);
    if (!waitUntil([&] { return visibleChild(window, u"scanResult"_s) != nullptr; }))
        return fail("the next order's code was not counted");
    armFault(apiBaseUrl,
             R"({"path": "/api/pda/picks/*", "method": "POST", "action": "drop", "count": 1000})");
    if (!completePick(window) ||
        !waitUntil([&] { return visibleChild(window, u"offlineBanner"_s) != nullptr; }))
        return fail("the pick completed without network is not kept");
    ok &= shoot(window, out, u"36-pick-offline-kept"_s);
    if (!back(window, u"pickDetailScreen"_s) || !back(window, u"pickingScreen"_s))
        return false;
    if (!waitForText(window, u"syncStatus"_s, u"1 条离线数据待同步"_s))
        return fail("the home card does not show the kept pick");
    clearFaults(apiBaseUrl);
    if (!click(visibleChild<QAbstractButton>(window, u"syncButton"_s), "no sync button") ||
        !waitForText(window, u"syncStatus"_s, u"数据已全部同步"_s))
        return fail("the kept pick was not completed once the network was back");
    if (!waitUntil([&] { return visibleChild(window, u"toast"_s) == nullptr; }))
        return fail("the offline message does not go");

    if (!click(homeTile(window, u"报损出库"_s), "no damage-out tile on the home screen"))
        return false;
    if (!waitUntil([&] { return visibleChild(window, u"damageOutScreen"_s) != nullptr; }))
        return fail("the damage-out screen did not open");
    QWidget* damage = visibleChild(window, u"damageOutScreen"_s);
    auto* damageEdit = visibleChild<QLineEdit>(*damage, u"scanEdit"_s);
    if (!damageEdit)
        return fail("no scan field on the damage-out screen");
    scan(damageEdit, code);
    if (!waitUntil([&] { return visibleChild(window, u"damageLineCard"_s) != nullptr; }))
        return fail("the scanned product was not added to the damage-out");
    ok &= shoot(window, out, u"34-damage-out-line"_s);
    return back(window, u"damageOutScreen"_s) && ok;
}

} // namespace tour

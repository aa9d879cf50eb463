#include "warehouse_walk.h"

#include "dev_faults.h"
#include "main_window.h"
#include "tour_support.h"

#include "api/api_client.h"
#include "util/json_num.h"
#include "util/number_format.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tour {

namespace {

// A line of a pick order as its products are labelled on the shelf.
struct PickLineCodes {
    QString name;
    QString barcode;
    QString boxBarcode; // empty when the product has no carton code
    double required = 0;
};

// The lines of the pick order numbered `pickNo`.
QCoro::Task<QList<PickLineCodes>> linesOf(QString apiBaseUrl, Credentials credentials, QString pickNo) {
    ErpApiClient api(apiBaseUrl);
    QList<PickLineCodes> lines;
    if (!co_await signIn(api, credentials.account, credentials.password))
        co_return lines;
    const ApiResult<Json> picks = co_await api.get(u"/pda/picks"_s);
    for (const Json& pick : ErpApiClient::extractList(picks.data())) {
        if (jsonText(jsonAt(pick, "pick_no")) != pickNo)
            continue;
        const ApiResult<Json> detail =
            co_await api.get(u"/pda/picks/"_s + QString::number(jsonId(jsonAt(pick, "id"))));
        for (const Json& line : jsonAt(jsonAt(detail.data(), "data"), "items")) {
            const Json& product = jsonAt(line, "product");
            lines.append({jsonText(jsonAt(product, "name")), jsonText(jsonAt(product, "barcode")),
                          jsonText(jsonAt(product, "box_barcode")),
                          jsonDouble(jsonAt(line, "required_qty"))});
        }
    }
    co_return lines;
}

// The lines of the pick order open on screen.
QList<PickLineCodes> openOrderLines(QWidget& window, const Credentials& credentials,
                                    const QString& apiBaseUrl) {
    QWidget* detail = visibleChild(window, u"pickDetailScreen"_s);
    QWidget* title = detail ? visibleChild(*detail, u"appBarTitle"_s) : nullptr;
    return title ? runTask(linesOf(apiBaseUrl, credentials, title->property("text").toString()))
                 : QList<PickLineCodes>();
}

// The card of the line named `name` on the open pick order.
QWidget* pickCard(QWidget& window, const QString& name) {
    for (QWidget* card : window.findChildren<QWidget*>(u"pickLineCard"_s)) {
        QWidget* title = card->isVisible() ? visibleChild(*card, u"lineName"_s) : nullptr;
        if (title && title->property("text").toString() == name)
            return card;
    }
    return nullptr;
}

// Scrolls the open pick order until the card of `name` is in view.
void reveal(QWidget& window, const QString& name) {
    QWidget* card = pickCard(window, name);
    for (QWidget* up = card; up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(card, 0, 16);
            return;
        }
}

// What the card of `name` shows as picked ("已拣 2").
QString pickedText(QWidget& window, const QString& name) {
    QWidget* card = pickCard(window, name);
    auto* label = card ? visibleChild<QLabel>(*card, u"pickedQty"_s) : nullptr;
    return label ? label->text() : QString();
}

// Waits until the card of `name` shows `picked` as picked.
bool showsPicked(QWidget& window, const QString& name, double picked) {
    return waitUntil([&] { return pickedText(window, name) == u"已拣 "_s + formatQuantity(picked); });
}

// Scans `code` and waits until the card of `name` counts it.
bool scanCounts(QWidget& window, QLineEdit* edit, const QString& code, const QString& name) {
    const QString before = pickedText(window, name);
    scan(edit, code);
    return waitUntil([&] {
        const QString now = pickedText(window, name);
        return !now.isEmpty() && now != before;
    });
}

QLineEdit* scanInput(QWidget& window, const QString& screen) {
    QWidget* page = visibleChild(window, screen);
    return page ? visibleChild<QLineEdit>(*page, u"scanEdit"_s) : nullptr;
}

// Back on the home screen with one operation kept: it waits, and goes out
// once the network is back and the clerk syncs.
bool syncTheKeptWork(QWidget& window, const QString& apiBaseUrl, const char* what) {
    if (!waitForText(window, u"syncStatus"_s, u"1 条离线数据待同步"_s))
        return fail(qPrintable(u"the home card does not show the kept "_s + QLatin1String(what)));
    clearFaults(apiBaseUrl);
    if (!click(visibleChild<QAbstractButton>(window, u"syncButton"_s), "no sync button") ||
        !waitForText(window, u"syncStatus"_s, u"数据已全部同步"_s))
        return fail(
            qPrintable(u"the kept "_s + QLatin1String(what) + u" was not sent once the network was back"_s));
    return waitUntil([&] { return visibleChild(window, u"toast"_s) == nullptr; }) ||
           fail("the offline message does not go");
}

// "完成拣货", answered yes.
bool completePick(QWidget& window) {
    return click(visibleChild<QAbstractButton>(window, u"completeButton"_s), "no complete button") &&
           waitForSheet(window, u"confirmDialog"_s, u"确认完成拣货？"_s) &&
           click(buttonIn(window, u"confirmDialog"_s, u"confirmButton"_s), "no confirm button");
}

// The first order from the list to completion: a product code, a carton code
// and a hand edit; then the next one completed with the network down, kept and
// completed once it is back.
// Gives the first order's first product in `productCode`.
bool walkPicking(MainWindow& window, const QDir& out, const Credentials& credentials,
                 const QString& apiBaseUrl, QString* productCode) {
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

    const QList<PickLineCodes> lines = openOrderLines(window, credentials, apiBaseUrl);
    QLineEdit* edit = scanInput(window, u"pickDetailScreen"_s);
    if (lines.size() < 2 || lines.first().barcode.isEmpty() || !edit)
        return fail("no codes of the pick order to scan");
    *productCode = lines.first().barcode;
    if (!scanCounts(window, edit, lines.first().barcode, lines.first().name))
        return fail("the scanned code was not counted");
    ok &= shoot(window, out, u"33-pick-scanned"_s);

    // A carton adds its inner quantity, never beyond what the line asks.
    const auto carton = std::find_if(lines.begin() + 1, lines.end(),
                                     [](const PickLineCodes& line) { return !line.boxBarcode.isEmpty(); });
    if (carton == lines.end())
        return fail("no line of the pick order has a carton code");
    if (!scanCounts(window, edit, carton->boxBarcode, carton->name))
        return fail("the carton code was not counted");
    reveal(window, carton->name);
    ok &= shoot(window, out, u"33a-pick-carton"_s);

    // The last line by hand.
    const PickLineCodes& last = lines.last();
    QWidget* lastCard = pickCard(window, last.name);
    if (!lastCard ||
        !click(visibleChild<QAbstractButton>(*lastCard, u"editButton"_s), "no 改数量 on the line") ||
        !answer(window, u"quantityDialog"_s,
                [&](QWidget& dialog) {
                    return typeInto(dialog, u"quantityEdit"_s, formatQuantity(last.required));
                }) ||
        !showsPicked(window, last.name, last.required))
        return fail("the hand edit did not set the line");
    reveal(window, last.name);
    ok &= shoot(window, out, u"33b-pick-hand-edit"_s);

    const int pending = orders->model()->rowCount();
    if (!completePick(window) || !toastSays(window, u"拣货完成"_s))
        return fail("the pick order was not completed");
    ok &= shoot(window, out, u"35-pick-completed"_s);
    if (!back(window, u"pickDetailScreen"_s))
        return false;

    if (!waitUntil([&] {
            orders = listRows(window, u"pickList"_s);
            return orders && orders->model()->rowCount() == pending - 1;
        }))
        return fail("the completed order is still listed");
    tapRow(*orders, 0);
    if (!waitUntil([&] { return visibleChild(window, u"pickLineCard"_s) != nullptr; }, 30000))
        return fail("the next pick order did not open");
    const QList<PickLineCodes> nextLines = openOrderLines(window, credentials, apiBaseUrl);
    edit = scanInput(window, u"pickDetailScreen"_s);
    if (nextLines.isEmpty() || nextLines.first().barcode.isEmpty() || !edit)
        return fail("no code of the next pick order to scan");
    if (!scanCounts(window, edit, nextLines.first().barcode, nextLines.first().name))
        return fail("the next order's code was not counted");
    armFault(apiBaseUrl,
             R"({"path": "/api/pda/picks/*", "method": "POST", "action": "drop", "count": 1000})");
    if (!completePick(window) ||
        !waitUntil([&] { return visibleChild(window, u"offlineBanner"_s) != nullptr; }))
        return fail("the pick completed without network is not kept");
    ok &= shoot(window, out, u"36-pick-offline-kept"_s);
    if (!back(window, u"pickDetailScreen"_s) || !back(window, u"pickingScreen"_s))
        return false;
    return syncTheKeptWork(window, apiBaseUrl, "pick") && ok;
}

// Scans `code` onto the damage-out with a reason and submits it; the first
// time the terminal has no warehouse yet, and the central one is chosen.
bool submitDamageOut(QWidget& window, const QString& code, const QString& reason) {
    QLineEdit* edit = scanInput(window, u"damageOutScreen"_s);
    if (!edit)
        return fail("no scan field on the damage-out screen");
    scan(edit, code);
    if (!waitUntil([&] { return visibleChild(window, u"damageLineCard"_s) != nullptr; }))
        return fail("the scanned product was not added to the damage-out");
    auto* reasonField = visibleChild<QLineEdit>(window, u"reasonField"_s);
    if (!reasonField)
        return fail("no reason field on the damage-out screen");
    reasonField->insert(reason); // as typed: the screen follows edits
    if (!click(visibleChild<QAbstractButton>(window, u"submitButton"_s), "no submit button"))
        return false;
    if (waitUntil([&] { return visibleChild(window, u"confirmDialog"_s) != nullptr; }) &&
        waitForSheet(window, u"confirmDialog"_s, u"请先选择仓库"_s)) {
        if (!click(buttonIn(window, u"confirmDialog"_s, u"confirmButton"_s), "no 选择仓库 button") ||
            !waitUntil([&] { return choiceTitled(window, u"总仓"_s) != nullptr; }))
            return fail("the warehouse sheet does not list the central warehouse");
        choiceTitled(window, u"总仓"_s)->click();
    }
    return waitForSheet(window, u"confirmDialog"_s, u"确认提交报损？"_s) ||
           fail("no confirmation before the damage-out is booked");
}

bool confirmDamageOut(QWidget& window) {
    return click(buttonIn(window, u"confirmDialog"_s, u"confirmButton"_s), "no confirm button") &&
           waitUntil([&] { return visibleChild(window, u"noLines"_s) != nullptr; });
}

// A damage-out from the scan to its confirmation, then one with the network
// down, kept and booked once it is back.
bool walkDamageOut(MainWindow& window, const QDir& out, const QString& code, const QString& apiBaseUrl) {
    if (!click(homeTile(window, u"报损出库"_s), "no damage-out tile on the home screen"))
        return false;
    if (!waitUntil([&] { return visibleChild(window, u"damageOutScreen"_s) != nullptr; }))
        return fail("the damage-out screen did not open");
    if (!submitDamageOut(window, code, u"搬运破损"_s))
        return false;
    bool ok = shoot(window, out, u"37-damage-out-confirm"_s);
    if (!confirmDamageOut(window) || !toastSays(window, u"报损已完成"_s))
        return fail("the damage-out was not booked");
    ok &= shoot(window, out, u"38-damage-out-booked"_s);

    if (!waitUntil([&] { return visibleChild(window, u"toast"_s) == nullptr; }))
        return fail("the booked message does not go");
    armFault(apiBaseUrl, R"({"path": "/api/pda/adjusts*", "action": "drop", "count": 1000})");
    if (!submitDamageOut(window, code, u"过期报废"_s) || !confirmDamageOut(window) ||
        !toastSays(window, u"当前无网络"_s))
        return fail("the damage-out made without network is not kept");
    ok &= shoot(window, out, u"39-damage-out-offline-kept"_s);
    if (!back(window, u"damageOutScreen"_s))
        return false;
    return syncTheKeptWork(window, apiBaseUrl, "damage-out") && ok;
}

} // namespace

bool walkPickingAndDamageOut(MainWindow& window, const QDir& out, const Credentials& credentials,
                             const QString& apiBaseUrl) {
    QString productCode;
    return walkPicking(window, out, credentials, apiBaseUrl, &productCode) &&
           walkDamageOut(window, out, productCode, apiBaseUrl);
}

} // namespace tour

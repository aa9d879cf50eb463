#include "lookup_walk.h"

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

// Barcodes of the central warehouse's products: the first that has fallen
// below its safety stock, then one that has not.
QCoro::Task<QStringList> replenishCodes(QString apiBaseUrl, Credentials credentials) {
    ErpApiClient api(apiBaseUrl);
    QStringList codes;
    if (!co_await signIn(api, credentials.account, credentials.password))
        co_return codes;
    for (const bool below : {true, false}) {
        const QList<QPair<QString, QString>> query{{u"warehouse_id"_s, u"1"_s},
                                                   {u"below_safety"_s, below ? u"1"_s : u"0"_s}};
        const ApiResult<Json> rows = co_await api.get(u"/pda/stock/search"_s, query);
        for (const Json& row : ErpApiClient::extractList(rows.data())) {
            const QString code = jsonText(jsonAt(row, "barcode"));
            const bool isBelow = jsonAt(row, "below_safety") == true;
            if (!code.isEmpty() && !codes.contains(code) && isBelow == below) {
                codes << code;
                break;
            }
        }
    }
    co_return codes;
}

bool back(QWidget& window, const QString& screen) {
    return click(buttonIn(window, screen, u"backButton"_s), "no back button") &&
           waitUntil([&] { return visibleChild(window, screen) == nullptr; });
}

int visibleCount(QWidget& window, const QString& name) {
    int count = 0;
    for (QWidget* widget : window.findChildren<QWidget*>(name))
        count += widget->isVisible();
    return count;
}

bool walkReplenishment(MainWindow& window, const QDir& out, const Credentials& credentials,
                       const QString& apiBaseUrl) {
    const QStringList codes = runTask(replenishCodes(apiBaseUrl, credentials));
    if (codes.size() < 2)
        return fail("erp-devserver has no product below and none above its safety stock");
    if (!click(homeTile(window, u"补货申请"_s), "no replenishment tile on the home screen") ||
        !waitUntil([&] { return visibleChild(window, u"replenishScreen"_s) != nullptr; }))
        return fail("the replenishment screen did not open");
    QWidget* screen = visibleChild(window, u"replenishScreen"_s);
    auto* edit = visibleChild<QLineEdit>(*screen, u"scanEdit"_s);
    if (!edit)
        return fail("no scan field on the replenishment screen");
    for (int i = 0; i < codes.size(); ++i) {
        scan(edit, codes.at(i));
        if (!waitUntil([&] { return visibleCount(window, u"replenishLineCard"_s) == i + 1; }))
            return fail("a scanned product was not added to the request");
    }
    bool ok = shoot(window, out, u"41-replenish-lines"_s);
    if (!click(visibleChild<QAbstractButton>(*screen, u"submitButton"_s), "no submit button") ||
        !waitForSheet(window, u"confirmDialog"_s, u"提交补货申请？"_s) ||
        !click(buttonIn(window, u"confirmDialog"_s, u"confirmButton"_s), "no 提交 button") ||
        !toastSays(window, u"补货申请已提交"_s))
        return fail("the replenishment request was not sent");
    ok &= shoot(window, out, u"42-replenish-sent"_s);
    QListView* rows = nullptr;
    if (!click(buttonIn(window, u"replenishScreen"_s, u"historyButton"_s), "no history button") ||
        !waitUntil([&] { return (rows = listRows(window, u"replenishList"_s)) != nullptr; }, 30000))
        return fail("the request history shows no request");
    ok &= shoot(window, out, u"43-replenish-history"_s);
    return back(window, u"replenishListScreen"_s) && back(window, u"replenishScreen"_s) && ok;
}

} // namespace

bool walkLookups(MainWindow& window, const QDir& out, const Credentials& credentials,
                 const QString& apiBaseUrl) {
    return walkReplenishment(window, out, credentials, apiBaseUrl);
}

} // namespace tour

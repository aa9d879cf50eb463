/*
 * Walks through replenishment, stock queries and the documents centre in a window that is already
 * signed in. Each walk starts from a tile on the home screen and goes back there, which is what
 * lets the next one begin. The first two ask the service beforehand, through a client of their
 * own, for products that suit the screens, and stop early if it has none. Replenishment really
 * submits a request, so each run adds to the server's data.
 */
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
    // The client lives in the coroutine and the arguments are taken by value, so all of them last
    // across the awaits.
    ErpApiClient api(apiBaseUrl);
    QStringList codes;
    if (!co_await signIn(api, credentials.account, credentials.password))
        co_return codes;
    // Each pass adds at most one code, the first asking for products below safety stock and the
    // second for the others. Two codes therefore mean that one of each was found; fewer mean that
    // a kind is missing or the sign-in failed.
    for (const bool below : {true, false}) {
        const QList<QPair<QString, QString>> query{{u"warehouse_id"_s, u"1"_s},
                                                   {u"below_safety"_s, below ? u"1"_s : u"0"_s}};
        const ApiResult<Json> rows = co_await api.get(u"/pda/stock/search"_s, query);
        for (const Json& row : ErpApiClient::extractList(rows.data())) {
            const QString code = jsonText(jsonAt(row, "barcode"));
            // The row's own flag is compared with what was asked, so the choice does not rest on
            // the query filter alone. In the second pass a row marked true is passed over even if
            // the service returns it.
            const bool isBelow = jsonAt(row, "below_safety") == true;
            if (!code.isEmpty() && !codes.contains(code) && isBelow == below) {
                codes << code;
                break;
            }
        }
    }
    co_return codes;
}

// Hidden widgets of the same name are left out, so the result is what the clerk sees.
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
    // Searched inside this screen, because the names scanEdit and submitButton are used on the
    // counting screen as well.
    auto* edit = visibleChild<QLineEdit>(*screen, u"scanEdit"_s);
    if (!edit)
        return fail("no scan field on the replenishment screen");
    for (int i = 0; i < codes.size(); ++i) {
        scan(edit, codes.at(i));
        // Waiting after each scan keeps the next code from being entered before the last one has
        // landed: one card after the first code, two after the second. The codes are distinct, so
        // each is expected to add a card.
        if (!waitUntil([&] { return visibleCount(window, u"replenishLineCard"_s) == i + 1; }))
            return fail("a scanned product was not added to the request");
    }
    bool ok = shoot(window, out, u"41-replenish-lines"_s);
    // The chain stops at the first step that fails, and each step needs the one before it: the
    // button opens the question, its confirmation sends the request, and the toast reports the
    // result.
    if (!click(visibleChild<QAbstractButton>(*screen, u"submitButton"_s), "no submit button") ||
        !waitForSheet(window, u"confirmDialog"_s, u"提交补货申请？"_s) ||
        !click(buttonIn(window, u"confirmDialog"_s, u"confirmButton"_s), "no 提交 button") ||
        !toastSays(window, u"补货申请已提交"_s))
        return fail("the replenishment request was not sent");
    ok &= shoot(window, out, u"42-replenish-sent"_s);
    // The message has to disappear first, so that it does not cover the history in the next shot.
    if (!waitUntil([&] { return visibleChild(window, u"toast"_s) == nullptr; }))
        return fail("the sent message does not go");
    QListView* rows = nullptr;
    if (!click(buttonIn(window, u"replenishScreen"_s, u"historyButton"_s), "no history button") ||
        !waitUntil([&] { return (rows = listRows(window, u"replenishList"_s)) != nullptr; }, 30000))
        return fail("the request history shows no request");
    ok &= shoot(window, out, u"43-replenish-history"_s);
    // The history lies over the replenishment screen, so it is closed first; the second step then
    // leads home.
    return back(window, u"replenishListScreen"_s) && back(window, u"replenishScreen"_s) && ok;
}

// The name of a central-warehouse product with batches expiring within 90 days.
QCoro::Task<QString> productWithBatches(QString apiBaseUrl, Credentials credentials) {
    // A failed sign-in and an empty result both give an empty name, which the caller treats alike.
    ErpApiClient api(apiBaseUrl);
    if (!co_await signIn(api, credentials.account, credentials.password))
        co_return QString();
    // A named list: g++ 12 cannot take a braced list as a coroutine's argument here.
    const QList<QPair<QString, QString>> query{{u"warehouse_id"_s, u"1"_s}, {u"days"_s, u"90"_s}};
    const ApiResult<Json> rows = co_await api.get(u"/pda/stock/expiring"_s, query);
    for (const Json& row : ErpApiClient::extractList(rows.data()))
        if (const QString name = jsonText(jsonAt(row, "name")); !name.isEmpty())
            co_return name;
    co_return QString();
}

// A product searched by name, its stock per warehouse and batches; then the
// batches expiring within 30 days.
bool walkStock(MainWindow& window, const QDir& out, const Credentials& credentials,
               const QString& apiBaseUrl) {
    const QString name = runTask(productWithBatches(apiBaseUrl, credentials));
    if (name.isEmpty())
        return fail("erp-devserver has no batch expiring within 90 days");
    if (!click(homeTile(window, u"库存查询"_s), "no stock query tile on the home screen") ||
        !waitUntil([&] { return visibleChild(window, u"stockQueryScreen"_s) != nullptr; }))
        return fail("the stock query screen did not open");
    auto* keyword = visibleChild<QLineEdit>(window, u"keywordBox"_s);
    if (!keyword)
        return fail("no keyword box on the stock query screen");
    scan(keyword, name); // typed, then the keyboard's search key
    QListView* hits = nullptr;
    // The wait stores the list it found, so the tap below uses the same rows that ended the wait.
    if (!waitUntil([&] { return (hits = listRows(window, u"stockHits"_s)) != nullptr; }, 30000))
        return fail("the stock search found nothing");
    bool ok = shoot(window, out, u"44-stock-search"_s);
    tapRow(*hits, 0);
    if (!waitUntil([&] { return visibleChild(window, u"batchBox"_s) != nullptr; }, 30000))
        return fail("the stock detail shows no batch");
    ok &= shoot(window, out, u"45-stock-detail"_s);
    // Closed from the top down, detail and then query, because the expiry tile is on the home
    // screen.
    if (!back(window, u"stockDetailScreen"_s) || !back(window, u"stockQueryScreen"_s))
        return false;

    if (!click(homeTile(window, u"临期预警"_s), "no expiry tile on the home screen") ||
        !waitUntil([&] { return listRows(window, u"expiringBatches"_s) != nullptr; }, 30000))
        return fail("the expiry warning lists no batch");
    ok &= shoot(window, out, u"46-expiring"_s);
    return back(window, u"expiringScreen"_s) && ok;
}

// All chips share one object name, so the label tells them apart. A hidden or missing chip gives
// null.
QAbstractButton* chipLabelled(QWidget& window, const QString& label) {
    for (QAbstractButton* chip : window.findChildren<QAbstractButton*>(u"filterChip"_s))
        if (chip->isVisible() && chip->text() == label)
            return chip;
    return nullptr;
}

// The documents centre: everything, then one document of each kind opened.
bool walkDocuments(MainWindow& window, const QDir& out) {
    if (!click(homeTile(window, u"单据中心"_s), "no documents tile on the home screen"))
        return false;
    QListView* rows = nullptr;
    if (!waitUntil([&] { return (rows = listRows(window, u"documentList"_s)) != nullptr; }, 30000))
        return fail("the documents centre lists nothing");
    bool ok = shoot(window, out, u"47-documents"_s);
    // The first value is used twice, as the chip's label and as text expected in the first row.
    // The second only ends the screenshot's name, as in "48-document-receipt"; the label 报损/出入库
    // holds a slash and would not do there.
    const QList<QPair<QString, QString>> kinds{{u"验收单"_s, u"receipt"_s},
                                               {u"拣货单"_s, u"pick"_s},
                                               {u"补货申请"_s, u"replenish"_s},
                                               {u"报损/出入库"_s, u"adjust"_s},
                                               {u"盘点单"_s, u"check"_s}};
    for (const auto& [label, kind] : kinds) {
        if (!click(chipLabelled(window, label), "no chip for a kind of document"))
            return false;
        // The list keeps the last rows until the new ones come.
        if (!waitUntil(
                [&] {
                    rows = listRows(window, u"documentList"_s);
                    // The first row has to name the chosen kind before it is tapped; otherwise the
                    // tap could open a document left from the previous filter.
                    return rows && rows->model()->index(0, 0).data().toString().contains(label);
                },
                30000))
            return fail(qPrintable(u"the documents centre lists no "_s + label));
        tapRow(*rows, 0);
        if (!waitUntil([&] { return visibleChild(window, u"documentHeaderCard"_s) != nullptr; }, 30000))
            return fail(qPrintable(u"a "_s + label + u" did not open"_s));
        ok &= shoot(window, out, u"48-document-"_s + kind);
        // Back to the list, where the chip for the next kind is.
        if (!back(window, u"documentDetailScreen"_s))
            return false;
    }
    return back(window, u"documentsScreen"_s) && ok;
}

} // namespace

// Expects the window on the home screen. The walks are joined so that a failure in one, a failed
// screenshot included, keeps the later ones from running.
bool walkLookups(MainWindow& window, const QDir& out, const Credentials& credentials,
                 const QString& apiBaseUrl) {
    return walkReplenishment(window, out, credentials, apiBaseUrl) &&
           walkStock(window, out, credentials, apiBaseUrl) && walkDocuments(window, out);
}

} // namespace tour

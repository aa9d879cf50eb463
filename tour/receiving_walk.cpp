/*
 * Books two arrivals through the window: the first with the service reachable, the second while
 * its requests are dropped, so that it waits on the terminal until the sync button sends it.
 * receiveTheFirstArrival and saveAndComplete do the same steps for both and stop at the open
 * question whether to complete; confirm answers it. That gap is where the second pass cuts the
 * connection. The end result is read from the service through statusOf, not only from the window.
 */
#include "receiving_walk.h"

#include "dev_faults.h"
#include "main_window.h"
#include "tour_support.h"

#include "api/api_client.h"
#include "util/json_num.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace tour {

namespace {

QAbstractButton* filterChip(QWidget& window, const QString& label) {
    for (QAbstractButton* chip : window.findChildren<QAbstractButton*>(u"filterChip"_s))
        if (chip->isVisible() && chip->text() == label)
            return chip;
    return nullptr;
}

QWidget* receiptPage(QWidget& window) {
    return visibleChild(window, u"receiptDetailScreen"_s);
}

// A box of the first line of the open receipt.
QAbstractButton* firstLineBox(QWidget& window, const QString& box) {
    QWidget* card = visibleChild(window, u"receiptLineCard"_s);
    return card ? visibleChild<QAbstractButton>(*card, box) : nullptr;
}

bool pickDate(QWidget& dialog, QDate date) {
    auto* calendar = visibleChild<QCalendarWidget>(dialog, u"calendar"_s);
    if (!calendar)
        return fail("the date picker has no calendar");
    calendar->setSelectedDate(date);
    return true;
}

// Taps a box of the first line, answers its question with `fill`, and waits
// until the box shows `shown`.
template <typename Fill>
bool edit(QWidget& window, const QString& box, const QString& dialogName, const QString& shown, Fill fill) {
    if (!click(firstLineBox(window, box), "no such box on the first line") ||
        !answer(window, dialogName, fill))
        return fail(qPrintable(box + u" could not be edited"_s));
    // The window's widgets come from the loaded application library, so they
    // are read through Qt's properties rather than cast to their classes.
    return waitUntil([&] {
               // The box is looked up on each poll rather than kept, since the line may be drawn
               // anew after an answer. contains() allows for other words around the value, such as
               // a label or a unit.
               QAbstractButton* field = firstLineBox(window, box);
               return field && field->accessibleName().contains(shown);
           }) ||
           fail(qPrintable(box + u" does not show the answer"_s));
}

// Makes a receipt from the first arrival and checks its first line: the
// received quantity, a batch, and its dates. Gives the receipt's number.
QString receiveTheFirstArrival(QWidget& window, const QString& batch) {
    QListView* sources = nullptr;
    // After the comma the empty QString is what gets returned; fail is called just for its
    // message, and callers test for an empty number.
    if (!waitUntil([&] { return (sources = listRows(window, u"sourceList"_s)) != nullptr; }, 30000))
        return fail("the receiving list shows no arrival"), QString();
    tapRow(*sources, 0);
    if (!waitUntil([&] { return firstLineBox(window, u"receivedBox"_s) != nullptr; }, 30000))
        return fail("the new receipt did not open with its lines"), QString();
    QWidget* title = visibleChild(*receiptPage(window), u"appBarTitle"_s);
    const QString number = title ? title->property("text").toString() : QString();
    if (number.isEmpty())
        return fail("the new receipt has no number"), QString();

    // Taken once, so the date picked and the date looked for agree even if midnight passes in
    // between. Minus 20 and plus 345 days put 365 days between production and expiry, wherever
    // today lies.
    const QDate today = QDate::currentDate();
    const bool edited =
        edit(window, u"receivedBox"_s, u"quantityDialog"_s, u"10"_s,
             [](QWidget& d) { return typeInto(d, u"quantityEdit"_s, u"10"_s); }) &&
        edit(window, u"batchBox"_s, u"textPromptDialog"_s, batch,
             [&](QWidget& d) { return typeInto(d, u"textEdit"_s, batch); }) &&
        edit(window, u"productionBox"_s, u"datePickerDialog"_s, today.addDays(-20).toString(Qt::ISODate),
             [&](QWidget& d) { return pickDate(d, today.addDays(-20)); }) &&
        edit(window, u"expiryBox"_s, u"datePickerDialog"_s, today.addDays(345).toString(Qt::ISODate),
             [&](QWidget& d) { return pickDate(d, today.addDays(345)); });
    if (!edited)
        return QString();
    // The checked line in full, down to its expiry date.
    auto* lines = visibleChild<QScrollArea>(window, u"receiptLines"_s);
    // Scrolls with 16 pixels to spare above or below the expiry box. This only serves the
    // screenshot the caller may take next, so a missing scroll area is not treated as a failure.
    if (lines)
        lines->ensureWidgetVisible(firstLineBox(window, u"expiryBox"_s), 0, 16);
    return number;
}

// Ends with the confirmation dialog open and nothing confirmed yet. The caller goes on with
// confirm, and can take a screenshot or cut the network before it.
bool saveAndComplete(QWidget& window) {
    if (!click(visibleChild<QAbstractButton>(window, u"saveButton"_s), "no save button") ||
        !toastSays(window, u"已保存"_s))
        return fail("the line was not saved");
    // The complete button is pressed only once the lines are back, because saving may rebuild the
    // page.
    if (!waitUntil([&] { return firstLineBox(window, u"receivedBox"_s) != nullptr; }))
        return fail("the receipt did not show again after saving");
    return click(visibleChild<QAbstractButton>(window, u"completeButton"_s), "no complete button") &&
           waitForSheet(window, u"confirmDialog"_s, u"确认完成入库？"_s);
}

bool confirm(QWidget& window) {
    return click(buttonIn(window, u"confirmDialog"_s, u"confirmButton"_s), "no confirm button");
}

// Signs in with a client of its own, so the answer does not depend on what the window shows. Gives
// an empty string when the sign-in fails or no listed receipt has this number, which the caller's
// comparison then treats as not booked.
QCoro::Task<QString> statusOf(QString apiBaseUrl, Credentials credentials, QString receiptNo) {
    ErpApiClient api(apiBaseUrl);
    if (!co_await signIn(api, credentials.account, credentials.password))
        co_return QString();
    const ApiResult<Json> receipts = co_await api.get(u"/pda/receipts"_s);
    for (const Json& receipt : ErpApiClient::extractList(receipts.data()))
        if (jsonText(jsonAt(receipt, "receipt_no")) == receiptNo)
            co_return jsonText(jsonAt(receipt, "status"));
    co_return QString();
}

} // namespace

bool walkAReceipt(MainWindow& window, const QDir& out, const Credentials& credentials,
                  const QString& apiBaseUrl) {
    if (!click(homeTile(window, u"库房验收"_s), "no receiving tile on the home screen"))
        return false;
    if (!waitUntil([&] { return listRows(window, u"sourceList"_s) != nullptr; }, 30000))
        return fail("the receiving list shows no arrival");
    // Kept for the second pass, which waits for one row fewer: with 3 arrivals now, it goes on at
    // 2.
    const int arrivals = listRows(window, u"sourceList"_s)->model()->rowCount();
    bool ok = shoot(window, out, u"21-receiving-arrivals"_s);
    if (!click(filterChip(window, u"验收单"_s), "no receipts tab") ||
        !waitUntil([&] { return listRows(window, u"receiptList"_s) != nullptr; }))
        return fail("the receipts tab shows no receipt");
    ok &= shoot(window, out, u"22-receiving-receipts"_s);
    // Receiving starts from the arrivals list, so the tab has to be switched back after the look
    // at the receipts.
    if (!click(filterChip(window, u"待验收"_s), "no arrivals tab"))
        return false;

    // Online: checked, saved and booked.
    if (receiveTheFirstArrival(window, u"B20261217"_s).isEmpty())
        return false;
    ok &= shoot(window, out, u"23-receipt-line-checked"_s);
    if (!saveAndComplete(window))
        return fail("completing asked nothing");
    ok &= shoot(window, out, u"24-receipt-complete-confirm"_s);
    if (!confirm(window) || !toastSays(window, u"入库成功"_s))
        return fail("the receipt was not booked");
    // A missing complete button alone would also be true of a page still loading; the line's box
    // shows that the receipt is there.
    if (!waitUntil([&] {
            return receiptPage(window) && !visibleChild(window, u"completeButton"_s) &&
                   firstLineBox(window, u"receivedBox"_s) != nullptr;
        }))
        return fail("the booked receipt is not shown read-only");
    ok &= shoot(window, out, u"25-receipt-booked"_s);
    if (!back(window, u"receiptDetailScreen"_s))
        return false;

    // The network goes while the next one is booked: kept on the terminal.
    // The list shows the arrival just received until it has loaded again.
    if (!waitUntil([&] {
            QListView* rows = listRows(window, u"sourceList"_s);
            return rows && rows->model()->rowCount() == arrivals - 1;
        }))
        return fail("the received arrival is still listed");
    const QString offlineReceipt = receiveTheFirstArrival(window, u"B20261218"_s);
    if (offlineReceipt.isEmpty() || !saveAndComplete(window))
        return fail("the second receipt could not be checked");
    // Armed only now, with the line saved and the question open, so that the steps before it still
    // reach the service. The count of 1000 leaves room for repeated tries, which are dropped as
    // well.
    armFault(apiBaseUrl,
             R"({"path": "/api/pda/receipts/*", "method": "POST", "action": "drop", "count": 1000})");
    if (!confirm(window) || !waitUntil([&] { return visibleChild(window, u"offlineBanner"_s) != nullptr; }))
        return fail("the receipt booked without network is not kept");
    // The banner stands above the lines: back to the top.
    if (auto* lines = visibleChild<QScrollArea>(window, u"receiptLines"_s))
        lines->verticalScrollBar()->setValue(0);
    ok &= shoot(window, out, u"26-receipt-offline-kept"_s);
    // The second back waits until the receipt page is gone, as it is meant for the list screen
    // beneath it.
    if (!back(window, u"receiptDetailScreen"_s) ||
        !waitUntil([&] { return receiptPage(window) == nullptr; }) || !back(window, u"receivingScreen"_s))
        return false;
    if (!waitForText(window, u"syncStatus"_s, u"1 条离线数据待同步"_s))
        return fail("the home card does not show the kept receipt");
    ok &= shoot(window, out, u"27-home-receipt-waiting"_s);

    // The network is back: the kept completion goes up once.
    clearFaults(apiBaseUrl);
    if (!click(visibleChild<QAbstractButton>(window, u"syncButton"_s), "no sync button") ||
        !waitForText(window, u"syncStatus"_s, u"数据已全部同步"_s))
        return fail("the kept receipt was not booked once the network was back");
    if (!waitUntil([&] { return visibleChild(window, u"toast"_s) == nullptr; }))
        return fail("the offline message does not go");
    ok &= shoot(window, out, u"28-home-receipt-synced"_s);
    // The window's text only tells what the terminal believes. The number noted before the
    // connection went is looked up at the service, which must list that receipt as completed.
    if (runTask(statusOf(apiBaseUrl, credentials, offlineReceipt)) != u"completed"_s)
        return fail("the service does not show the kept receipt as booked");
    // Only a failed screenshot can still make this false; the other failures have returned
    // already.
    return ok;
}

} // namespace tour

/*
 * Counts stock twice through one window, first with the service reachable and then with its count
 * calls failing. countANewTask creates a task, scans, corrects a quantity and submits;
 * countOffline goes on from the task list where that ends and needs another pending task there.
 * The barcodes come from lookUpCountCodes, a separate client, and so have to be fetched while the
 * service still answers. A missing widget or an unmet wait ends the walk at once, while screenshot
 * failures are gathered in ok.
 */
#include "count_walk.h"

#include "count_codes.h"
#include "dev_faults.h"
#include "main_window.h"
#include "tour_support.h"

#include <engine/engine_view.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>

using namespace Qt::StringLiterals;

namespace tour {

namespace {

// findChildren also returns hidden rows, so only the visible ones are added up, each true counting
// as one.
int recentRows(QWidget& window) {
    int rows = 0;
    for (QWidget* row : window.findChildren<QWidget*>(u"recentRow"_s))
        rows += row->isVisible();
    return rows;
}

// The rows of the task list, once it shows at least one task.
QListView* taskRows(QWidget& window) {
    // The search is narrowed to the task list first, then to the rows inside it. A list whose
    // model is still empty also gives null, so callers can poll this function to learn that
    // loading has finished with at least one task.
    QWidget* list = visibleChild(window, u"taskList"_s);
    auto* rows = list ? visibleChild<QListView>(*list, u"listRows"_s) : nullptr;
    return rows && rows->model() && rows->model()->rowCount() > 0 ? rows : nullptr;
}

// A tap on the first task of the list, which starts it.
bool tapFirstTask(QWidget& window) {
    // The rows are looked up again at the moment of the tap instead of keeping a pointer from an
    // earlier wait.
    QListView* rows = taskRows(window);
    if (!rows)
        return fail("no task in the task list");
    tapRow(*rows, 0);
    return true;
}

// Expects the window on the home screen and leaves it on the task list, which is where
// countOffline begins.
bool countANewTask(MainWindow& window, const QDir& out, const Credentials& credentials,
                   const QString& apiBaseUrl) {
    bool ok = true;
    if (!click(homeTile(window, u"库存盘点"_s), "no stocktake tile on the home screen"))
        return false;
    if (!waitUntil([&] { return taskRows(window) != nullptr; }))
        return fail("the task list shows no pending task");
    ok &= shoot(window, out, u"08-task-list"_s);

    if (!click(visibleChild<QAbstractButton>(window, u"newTaskButton"_s), "no new-task button"))
        return false;
    if (!waitUntil([&] { return choiceTitled(window, u"人民路店门店仓"_s) != nullptr; }))
        return fail("the warehouse sheet does not list the store's warehouse");
    ok &= shoot(window, out, u"09-new-task-warehouse"_s);
    choiceTitled(window, u"人民路店门店仓"_s)->click();
    // The by-batch choice serves as the sign that the mode sheet has taken the place of the
    // warehouse sheet; the mode then picked from it is 明盘.
    if (!waitUntil([&] { return choiceTitled(window, u"按批次盘点"_s) != nullptr; }))
        return fail("no mode sheet after choosing the warehouse");
    ok &= shoot(window, out, u"10-new-task-mode"_s);
    choiceTitled(window, u"明盘"_s)->click();
    if (!waitUntil([&] { return visibleChild(window, u"scanScreen"_s) != nullptr; }, 60000))
        return fail("the new task did not open for counting");
    ok &= shoot(window, out, u"11-scan-start"_s);

    // This machine has no camera: the camera page says so and offers the keyboard.
    if (!click(buttonIn(window, u"scanScreen"_s, u"cameraButton"_s), "no camera button on the scan screen"))
        return false;
    if (!waitUntil([&] { return visibleChild(window, u"errorView"_s) != nullptr; }))
        return fail("the camera page shows no reason it cannot scan");
    ok &= shoot(window, out, u"11a-camera-unavailable"_s);
    if (!click(visibleChild<QAbstractButton>(window, u"keyboardButton"_s),
               "no keyboard button on the camera page"))
        return false;
    // The camera page has to be gone before the scan field beneath it is used.
    if (!waitUntil([&] { return visibleChild(window, u"cameraScanPage"_s) == nullptr; }))
        return fail("the keyboard button did not close the camera page");

    // Looked up only now, because the task just created has to exist on the service to be found as
    // the newest pending one.
    const CountCodes codes = lookUpCountCodes(apiBaseUrl, credentials.account, credentials.password);
    // The scans below index listed up to 2, and the question about an unknown code needs unlisted,
    // so both are checked before use.
    if (codes.listed.size() < 3 || codes.unlisted.isEmpty())
        return fail("could not look up codes for the new task");
    auto* edit = visibleChild<QLineEdit>(window, u"scanEdit"_s);
    if (!edit)
        return fail("no scan input");
    // The first code is scanned twice on purpose. Codes 0, 0, 1 and 2 must give four rows, which
    // shows that a repeated scan gets a row of its own and is not merged into the earlier one.
    for (const QString& code :
         {codes.listed.at(0), codes.listed.at(0), codes.listed.at(1), codes.listed.at(2)})
        scan(edit, code);
    if (!waitUntil([&] { return recentRows(window) == 4; }))
        return fail("four scans did not give four rows");
    ok &= shoot(window, out, u"12-scan-counted"_s);

    scan(edit, codes.unlisted);
    if (!waitForSheet(window, u"confirmDialog"_s, u"清单中没有这个条码"_s))
        return fail("a code outside the task asked nothing");
    ok &= shoot(window, out, u"13-scan-unknown"_s);
    if (!click(buttonIn(window, u"confirmDialog"_s, u"confirmButton"_s), "no add button on the question"))
        return false;
    // Both signs are needed: the toast tells that the product was added, and the fifth row, after
    // the four from before, tells that the scan was counted as well.
    if (!toastSays(window, u"已补录，可继续扫描"_s) || !waitUntil([&] { return recentRows(window) == 5; }))
        return fail("the product from the catalogue was not added and counted");
    ok &= shoot(window, out, u"14-scan-added"_s);

    QAbstractButton* row = nullptr;
    const auto rows = window.findChildren<QAbstractButton*>(u"recentRow"_s);
    // There is no break, so the last visible row in child order is kept. If no row is visible, row
    // stays null and the click below reports it.
    for (QAbstractButton* candidate : rows)
        if (candidate->isVisible())
            row = candidate;
    if (!click(row, "no recent row to set a quantity on"))
        return false;
    if (!waitUntil([&] { return visibleChild(window, u"quantitySheet"_s) != nullptr; }))
        return fail("a tap on a row opened no quantity sheet");
    auto* quantity = visibleChild<QLineEdit>(window, u"quantityEdit"_s);
    if (!quantity)
        return fail("no quantity input");
    // setText replaces whatever the field held, so the quantity entered is exactly 12 and not
    // digits added to an earlier value.
    quantity->setText(u"12"_s);
    ok &= shoot(window, out, u"15-quantity-sheet"_s);
    if (!click(buttonIn(window, u"quantitySheet"_s, u"confirmButton"_s), "no confirm on the quantity sheet"))
        return false;
    // The sheet has to be gone before the submit button behind it is pressed.
    if (!waitUntil([&] { return visibleChild(window, u"quantitySheet"_s) == nullptr; }))
        return fail("the quantity sheet did not close");

    if (!click(visibleChild<QAbstractButton>(window, u"submitButton"_s), "no submit button"))
        return false;
    if (!waitForSheet(window, u"confirmDialog"_s, u"提交盘点结果"_s))
        return fail("submitting asked nothing");
    ok &= shoot(window, out, u"16-submit-confirm"_s);
    if (!click(buttonIn(window, u"confirmDialog"_s, u"confirmButton"_s), "no confirm button"))
        return false;
    if (!waitUntil(
            [&] {
                // Seeing the task list alone is not enough; the scan screen has to be gone too, so
                // that the shot shows the list after the change of screens.
                return visibleChild(window, u"taskListScreen"_s) && !visibleChild(window, u"scanScreen"_s);
            },
            60000))
        return fail("the submitted count did not return to the task list");
    ok &= shoot(window, out, u"17-task-list-submitted"_s);
    return ok;
}

bool countOffline(MainWindow& window, const QDir& out, const Credentials& credentials,
                  const QString& apiBaseUrl) {
    bool ok = true;
    // A message left from the count just submitted has to disappear as well, so that it is not
    // mixed up with the one the offline submission brings.
    if (!waitUntil([&] { return taskRows(window) != nullptr && !visibleChild(window, u"toast"_s); }))
        return fail("no pending task left to count offline");
    // This has to come before the fault is armed, because the lookup itself calls the stock-counts
    // paths that the fault drops. The codes belong to the first pending task the service returns,
    // and tapFirstTask opens row 0, so both have to mean the same task.
    const CountCodes codes = lookUpCountCodes(apiBaseUrl, credentials.account, credentials.password);
    if (codes.listed.size() < 2)
        return fail("could not look up codes for the pending task");
    if (!tapFirstTask(window))
        return false;
    if (!waitUntil([&] { return visibleChild(window, u"scanScreen"_s) != nullptr; }, 60000))
        return fail("starting the task opened no scan screen");

    // The network goes: every call of the count tasks fails from here.
    armFault(apiBaseUrl, R"({"path": "/api/stock-counts*", "action": "drop", "count": 1000})");
    auto* edit = visibleChild<QLineEdit>(window, u"scanEdit"_s);
    if (!edit)
        return fail("no scan input");
    scan(edit, codes.listed.at(0));
    scan(edit, codes.listed.at(1));
    // Two scans must give two rows although the count calls are failing, so counting must not
    // depend on an answer from the service.
    if (!waitUntil([&] { return recentRows(window) == 2; }))
        return fail("scans without network were not counted");
    if (!click(visibleChild<QAbstractButton>(window, u"submitButton"_s), "no submit button"))
        return false;
    if (!waitForSheet(window, u"confirmDialog"_s, u"提交盘点结果"_s) ||
        !click(buttonIn(window, u"confirmDialog"_s, u"confirmButton"_s), "no confirm button"))
        return fail("submitting asked nothing");
    // The toast tells that the submission failed, the badge that the count was kept; either one
    // alone would not prove a kept count.
    if (!toastSays(window, u"网络连接失败"_s) || !visibleChild(window, u"pendingBadge"_s))
        return fail("the count submitted without network is not kept for upload");
    ok &= shoot(window, out, u"18-scan-offline-kept"_s);

    if (!click(buttonIn(window, u"scanScreen"_s, u"backButton"_s), "no back button on the scan screen"))
        return false;
    // The list cannot be loaded either; the banner offers the kept count.
    if (!waitUntil(
            [&] {
                // An upload button that is visible but disabled does not count, since click() on a
                // disabled button does nothing. The load error is required too, so that the shot
                // shows both the failed list and the offer to upload.
                auto* upload = visibleChild<QAbstractButton>(window, u"uploadNowButton"_s);
                return upload && upload->isEnabled() && visibleChild(window, u"taskLoadError"_s);
            },
            60000))
        return fail("the task list does not offer the waiting upload");
    ok &= shoot(window, out, u"19-task-list-upload-waiting"_s);

    // Cleared after the shot of the waiting upload and before the tap; with the fault still armed
    // the upload would be dropped like the calls before it.
    clearFaults(apiBaseUrl);
    if (!click(visibleChild<QAbstractButton>(window, u"uploadNowButton"_s), "no upload button"))
        return false;
    // The banner going away is taken as the sign that the upload is done.
    if (!waitUntil([&] { return visibleChild(window, u"uploadBanner"_s) == nullptr; }, 60000))
        return fail("the kept count was not uploaded once the network was back");
    // The list failed to load while the fault was armed, so it is asked for again and has to show
    // at least one task.
    if (!click(visibleChild<QAbstractButton>(window, u"refreshButton"_s), "no refresh button") ||
        !waitUntil([&] { return taskRows(window) != nullptr; }))
        return fail("the task list did not load again with the network back");
    ok &= shoot(window, out, u"20-task-list-uploaded"_s);
    return ok;
}

} // namespace

// Relies on a stored session, since it waits for the home screen and never signs in through the
// window.
bool walkACount(const QDir& out, const Credentials& credentials, const QString& apiBaseUrl) {
    MainWindow window{engine::EngineSettings{}};
    window.show();
    window.resize(360, 640);
    if (!waitUntil([&] { return visibleChild(window, u"homeScreen"_s) != nullptr; }))
        return fail("the session was not restored to the home screen");
    bool ok = countANewTask(window, out, credentials, apiBaseUrl);
    // The offline part is skipped when the first part returns false, which a failed screenshot
    // alone can cause.
    return ok && countOffline(window, out, credentials, apiBaseUrl);
}

} // namespace tour

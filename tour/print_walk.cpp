/*
 * Walks the printer settings and the shelf screen, printing a test page and a shelf label on the
 * virtual printers. The printer walk has to come first, because it ends with the label printer
 * connected for the label. For both prints savedJobs lists the pictures present beforehand, and
 * keepSavedJob waits for one that is not in that list and copies it next to the screenshots. Both
 * walks start at the home screen, so the first has to go back to it.
 */
#include "print_walk.h"

#include "main_window.h"
#include "tour_support.h"

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QStandardPaths>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace tour {

namespace {

const QString kReceiptPrinter = u"virtual:receipt-printer"_s;
const QString kLabelPrinter = u"virtual:label-printer"_s;
// A shelf of the central warehouse ("CK001") that the demo data binds.
const QString kShelfBarcode = u"CK001-A-01-02"_s;
const QString kShelfCode = u"A-01-02"_s;
// Where the print button of a location row sits: the card's border and
// padding, then half the button.
constexpr int kPrintButtonFromRight = 36;

QWidget* deviceCard(QWidget& window, const QString& id) {
    return visibleChild(window, u"printerDevice_"_s + id);
}

bool connectPrinter(QWidget& window, const QString& id) {
    QWidget* card = deviceCard(window, id);
    if (!card)
        return fail("a virtual printer is missing from the scan");
    if (!click(visibleChild<QAbstractButton>(*card, u"connectButton"_s), "no connect button on a printer"))
        return false;
    // The card is looked up again on each poll, so the check still holds if the screen rebuilds
    // its cards once a printer's state changes.
    return waitUntil([&] {
               QWidget* shown = deviceCard(window, id);
               return shown && visibleChild(*shown, u"connectedMark"_s) != nullptr;
           }) ||
           fail("the virtual printer did not connect");
}

// The picture the virtual printer saved of its newest `kind` job, copied to
// `name`.png beside the screenshots. The job is saved once the printer has
// had no data for a moment.
bool keepSavedJob(const QDir& out, const QString& kind, const QString& name, const QStringList& before) {
    const QDir jobs(
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(u"printer-jobs"_s));
    const QStringList filter{u"*-"_s + kind + u".png"_s};
    QString saved;
    // Names are read in reverse order and the first one missing from before is taken, so with
    // several new files the last by name wins. For the kind receipt the filter is *-receipt.png,
    // so a picture ending in -label.png never matches.
    if (!waitUntil([&] {
            for (const QString& file : jobs.entryList(filter, QDir::Files, QDir::Name | QDir::Reversed))
                if (!before.contains(file)) {
                    saved = file;
                    return true;
                }
            return false;
        }))
        return fail("the virtual printer saved no picture of the job");
    const QString target = out.filePath(name + u".png"_s);
    // QFile::copy does not overwrite, so a picture left by an earlier run has to go first.
    QFile::remove(target);
    if (!QFile::copy(jobs.filePath(saved), target))
        return fail("the saved job's picture could not be copied");
    std::printf("  %s.png (the job as the virtual printer saved it)\n", qPrintable(name));
    return true;
}

// The names of the saved pictures, whatever their kind. Take this before the job is sent: a
// picture already in the list counts as old, and keepSavedJob would wait for it in vain.
QStringList savedJobs() {
    return QDir(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                    .filePath(u"printer-jobs"_s))
        .entryList({u"*.png"_s}, QDir::Files);
}

// Finds both virtual printers, prints the test page on the receipt printer and ends with the label
// printer connected. A failed screenshot or missing job picture only clears ok, so the last steps
// still run.
bool walkPrinter(QWidget& window, const QDir& out) {
    if (!click(homeTile(window, u"打印设置"_s), "no printer tile on the home screen") ||
        !waitUntil([&] { return visibleChild(window, u"printerSettingScreen"_s) != nullptr; }))
        return fail("the printer settings did not open");
    if (!click(buttonIn(window, u"printerSettingScreen"_s, u"scanButton"_s), "no scan button") ||
        !waitUntil([&] { return deviceCard(window, kReceiptPrinter) && deviceCard(window, kLabelPrinter); }))
        return fail("the scan found no virtual printers");
    bool ok = shoot(window, out, u"49-printer-found"_s);
    if (!connectPrinter(window, kReceiptPrinter))
        return false;
    ok &= shoot(window, out, u"50-printer-connected"_s);

    const QStringList before = savedJobs();
    if (!click(buttonIn(window, u"printerSettingScreen"_s, u"testPrintButton"_s), "no test print button") ||
        !waitForSheet(window, u"confirmDialog"_s, u"打印测试页？"_s) ||
        !visibleChild(window, u"paperPreview"_s))
        return fail("the test print showed no preview");
    ok &= shoot(window, out, u"51-test-print-preview"_s);
    if (!click(buttonIn(window, u"confirmDialog"_s, u"confirmButton"_s), "no 打印 button") ||
        !waitForText(window, u"statusText"_s, u"测试页已发送"_s))
        return fail("the test page was not sent");
    ok &= keepSavedJob(out, u"receipt"_s, u"51a-test-print-job"_s, before);

    // Location labels go to the label printer.
    return connectPrinter(window, kLabelPrinter) && back(window, u"printerSettingScreen"_s) && ok;
}

// Gives the first row whose text contains the one asked for, or -1 if there is none. Part of a row
// is enough: A-01-02 also matches a row that reads CK001-A-01-02.
int rowShowing(QListView& rows, const QString& text) {
    for (int row = 0; row < rows.model()->rowCount(); ++row)
        if (rows.model()->index(row, 0).data().toString().contains(text))
            return row;
    return -1;
}

bool walkLocations(QWidget& window, const QDir& out) {
    QListView* rows = nullptr;
    if (!click(homeTile(window, u"库位管理"_s), "no locations tile on the home screen") ||
        !waitUntil([&] { return (rows = listRows(window, u"locationList"_s)) != nullptr; }, 30000))
        return fail("the locations screen shows no shelves");
    QWidget* screen = visibleChild(window, u"locationScreen"_s);
    auto* edit = screen ? visibleChild<QLineEdit>(*screen, u"scanEdit"_s) : nullptr;
    if (!edit)
        return fail("no scan field on the locations screen");
    scan(edit, kShelfBarcode);
    if (!waitForSheet(window, u"formDialog"_s, u"编辑库位"_s))
        return fail("a scanned shelf opened no editor");
    bool ok = shoot(window, out, u"52-location-scanned"_s);
    if (!answer(window, u"formDialog"_s,
                [](QWidget& dialog) { return typeInto(dialog, u"formField2"_s, u"饮料区 · 第二层"_s); }) ||
        !toastSays(window, u"库位已保存"_s))
        return fail("the shelf was not saved");
    ok &= shoot(window, out, u"53-location-saved"_s);

    // Listed again rather than reusing the test page's list, so the wait for the label's picture
    // starts from what is there just before this print.
    const QStringList before = savedJobs();
    int row = -1;
    // The list is fetched anew, as saving may have replaced it and its rows. The && makes sure
    // there is a list before rowShowing reads it, and row 0 is a valid find, hence the >= 0.
    if (!waitUntil([&] {
            return (rows = listRows(window, u"locationList"_s)) && (row = rowShowing(*rows, kShelfCode)) >= 0;
        }))
        return fail("the saved shelf is not in the list");
    tapRow(*rows, row, kPrintButtonFromRight);
    if (!waitForSheet(window, u"confirmDialog"_s, u"打印库位标签？"_s) ||
        !visibleChild(window, u"paperPreview"_s))
        return fail("printing a label showed no preview");
    ok &= shoot(window, out, u"54-location-label-preview"_s);
    if (!click(buttonIn(window, u"confirmDialog"_s, u"confirmButton"_s), "no 打印 button") ||
        !toastSays(window, u"标签已发送到打印机"_s))
        return fail("the label was not sent");
    ok &= shoot(window, out, u"55-location-label-printed"_s);
    ok &= keepSavedJob(out, u"label"_s, u"55a-location-label-job"_s, before);
    return back(window, u"locationScreen"_s) && ok;
}

} // namespace

// The && keeps the label from being tried when the printer walk failed, a failed screenshot
// included.
bool walkPrinterAndLocations(MainWindow& window, const QDir& out) {
    return walkPrinter(window, out) && walkLocations(window, out);
}

} // namespace tour

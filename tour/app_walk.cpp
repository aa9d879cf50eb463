/*
 * Drives a real MainWindow through two application starts and takes a screenshot at each stop.
 * walkTheApplication runs the first start, leaves offline work behind, arms a fault on the service
 * and then runs the second start, stopping as soon as one of these stages fails. Each start builds
 * its own window, so the second depends on a stored session and on the work waiting to be
 * uploaded. The interface answers asynchronously, so a click is followed by a wait for the state
 * it should produce before the next step relies on it.
 */
#include "app_walk.h"

#include "dev_faults.h"
#include "main_window.h"
#include "offline_work_seeder.h"
#include "tour_support.h"

#include <engine/engine_view.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace tour {

namespace {

// True means only that the button was clicked, not that the sign-in was accepted; the caller has
// to wait for the toast or the home screen. The widgets are looked up on each call and setText
// replaces the old text, so the same form serves the refused attempt and the accepted one.
bool submitLogin(MainWindow& window, const QString& account, const QString& password) {
    auto* accountEdit = visibleChild<QLineEdit>(window, u"accountEdit"_s);
    auto* passwordEdit = visibleChild<QLineEdit>(window, u"passwordEdit"_s);
    auto* button = visibleChild<QAbstractButton>(window, u"loginButton"_s);
    if (!accountEdit || !passwordEdit || !button)
        return fail("the login form is not complete");
    accountEdit->setText(account);
    passwordEdit->setText(password);
    button->click();
    return true;
}

// The first shift: signing in, the home screen with nothing waiting, the printer page.
bool firstShift(const QDir& out, const Credentials& credentials,
                const std::function<bool(MainWindow&)>& alsoInTheFirstShift) {
    MainWindow window{engine::EngineSettings{}};
    window.show();
    window.resize(360, 640);
    // Waiting for the engine first keeps two failures apart: an application that did not start,
    // and one that started on something other than the login screen.
    if (!waitUntil([&] { return window.engineView()->isStarted(); }))
        return fail("the application did not start");
    if (!waitUntil([&] { return visibleChild(window, u"loginScreen"_s) != nullptr; }))
        return fail("no login screen (is a session left over in the tour home?)");

    // Screenshot results are gathered in ok, so a failed shot makes the walk fail in the end
    // without cutting it short. A missing widget returns at once, because the later steps need it.
    bool ok = shoot(window, out, u"01-login-handheld"_s);
    window.resize(1280, 800);
    ok &= shoot(window, out, u"02-login-desktop"_s);
    window.resize(360, 640);

    if (!submitLogin(window, credentials.account, u"wrong-password"_s))
        return false;
    if (!waitUntil([&] { return visibleChild(window, u"toast"_s) != nullptr; }))
        return fail("a refused password showed no message");
    ok &= shoot(window, out, u"03-login-refused"_s);

    if (!submitLogin(window, credentials.account, credentials.password))
        return false;
    if (!waitUntil([&] { return visibleChild(window, u"homeScreen"_s) != nullptr; }))
        return fail("signing in with the demo account did not reach the home screen");
    // Nothing may be waiting at this point: nextShift expects exactly two entries, and work left
    // from before would change that number.
    if (!waitForText(window, u"syncStatus"_s, u"数据已全部同步"_s))
        return fail("the home screen does not say everything is uploaded");
    ok &= shoot(window, out, u"04-home-synced"_s);

    // The card's headline opens the warehouse sheet; closed without a choice
    // (the damage-out walk chooses one when it first books).
    auto* header = visibleChild<QAbstractButton>(window, u"contextHeader"_s);
    if (!header)
        return fail("the home card cannot be tapped");
    header->click();
    if (!waitUntil([&] { return visibleChild(window, u"choiceItem"_s) != nullptr; }))
        return fail("the home card opened no warehouse sheet");
    ok &= shoot(window, out, u"04a-home-warehouse"_s);
    QWidget* sheet = visibleChild(window, u"choiceSheet"_s);
    if (!sheet)
        return fail("no warehouse sheet to close");
    // The key goes straight to the sheet, so it does not depend on which widget has the keyboard
    // focus. sendEvent delivers it before returning and takes no ownership, so the event can live
    // on the stack.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(sheet, &escape);
    if (!waitUntil([&] { return visibleChild(window, u"choiceSheet"_s) == nullptr; }))
        return fail("the warehouse sheet did not close");

    auto* printer = visibleChild<QAbstractButton>(window, u"printerIndicator"_s);
    if (!printer)
        return fail("no printer indicator");
    printer->click();
    if (!waitUntil([&] { return visibleChild(window, u"printerSettingScreen"_s) != nullptr; }))
        return fail("the printer indicator opened nothing");
    ok &= shoot(window, out, u"05-printer"_s);
    if (!alsoInTheFirstShift)
        return ok;
    // The callback starts from the home screen, so the printer page has to be closed, and seen to
    // be gone, before it is called.
    if (!click(buttonIn(window, u"printerSettingScreen"_s, u"backButton"_s),
               "no back button on the printer page") ||
        !waitUntil([&] { return visibleChild(window, u"printerSettingScreen"_s) == nullptr; }))
        return false;
    // The callback stands first in the expression so that it runs even when an earlier screenshot
    // failed.
    return alsoInTheFirstShift(window) && ok;
}

// The next start, after offline work was left: first with the service
// failing, then with it back and one operation it refuses for good.
bool nextShift(const QDir& out, const QString& apiBaseUrl) {
    MainWindow window{engine::EngineSettings{}};
    window.show();
    window.resize(360, 640);
    if (!waitUntil([&] { return visibleChild(window, u"homeScreen"_s) != nullptr; }))
        return fail("the session was not restored to the home screen");
    // The text holds the exact count, so leaveOfflineWork has to leave two operations, and neither
    // may have been uploaded since the window opened.
    if (!waitForText(window, u"syncStatus"_s, u"2 条离线数据待同步"_s))
        return fail("the home screen does not show the waiting work");
    bool ok = shoot(window, out, u"06-home-waiting"_s);

    // The fault goes after the waiting state has been shot and before the button is pressed. If it
    // were still armed, the uploads would meet the 503 and the refusal of a single operation would
    // not show; the status is expected to go from two waiting to one failed.
    clearFaults(apiBaseUrl);
    auto* sync = visibleChild<QAbstractButton>(window, u"syncButton"_s);
    if (!sync)
        return fail("no sync button while work waits");
    sync->click();
    if (!waitForText(window, u"syncStatus"_s, u"1 条同步失败，需人工处理"_s))
        return fail("the refused operation is not shown as failed");
    ok &= shoot(window, out, u"07-home-failed"_s);
    return ok;
}

} // namespace

bool walkTheApplication(const QDir& out, const Credentials& credentials, const QString& apiBaseUrl,
                        const std::function<bool(MainWindow&)>& alsoInTheFirstShift) {
    if (!firstShift(out, credentials, alsoInTheFirstShift))
        return false;
    // The service is unreachable for the terminal's uploads until the sync
    // button is pressed (an upload at start meets the same failures).
    if (!leaveOfflineWork(apiBaseUrl, credentials.account, credentials.password))
        return fail("could not leave offline work for the next start");
    armFault(apiBaseUrl, R"({"path": "/api/pda/*", "status": 503, "count": 50})");
    return nextShift(out, apiBaseUrl);
}

} // namespace tour

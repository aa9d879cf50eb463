/*
 * Steps for driving a live window: find a visible widget by object name, send it clicks, keys or
 * mouse events, then poll until the screen shows the result. Nearly every wait goes through
 * waitUntil, which keeps the application's event loop turning meanwhile. Lookups give null when
 * nothing matches, and click turns that null into a message and false, so callers can chain steps
 * with && and stop at the first failure.
 */
#include "tour_support.h"

#include "api/api_client.h"
#include "toolkit/accessibility_audit.h"
#include "util/json_num.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace tour {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    if (condition())
        return true;
    // The condition runs once before the loop, every 20 ms inside it and once after, so it must be
    // safe to call repeatedly.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    // With the loop as context object, the pending timeout is dropped if the condition ends the
    // wait early and the loop is destroyed.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(20);
    loop.exec();
    // Both the poll and the timeout end the loop with quit(), so asking again is what tells
    // success from timeout.
    return condition();
}

bool shoot(QWidget& widget, const QDir& out, const QString& name) {
    // The full 400 ms always pass, with events handled meanwhile.
    QEventLoop settle;
    QTimer::singleShot(400, &settle, &QEventLoop::quit);
    settle.exec();
    const QString path = out.filePath(name + u".png"_s);
    const bool ok = widget.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    // What a screen reader could not name on this screen; said, not fatal.
    const AccessibilityAudit audit = auditAccessibility(widget);
    for (const AccessibilityOffender& offender : audit.offenders)
        std::printf("  accessibility: %s [%s]: %s\n", qPrintable(offender.path), qPrintable(offender.role),
                    qPrintable(offender.problem));
    // Only the saving of the image decides the result; accessibility findings are just printed.
    return ok;
}

bool fail(const char* what) {
    std::fprintf(stderr, "tour: %s\n", what);
    return false;
}

bool waitForText(QWidget& root, const QString& name, const QString& text) {
    return waitUntil([&] {
        // The label is looked up anew at each poll, because a pointer kept while events run could
        // outlive its widget.
        auto* label = visibleChild<QLabel>(root, name);
        return label && label->text() == text;
    });
}

QAbstractButton* buttonIn(QWidget& window, const QString& parentName, const QString& name) {
    // Names such as confirmButton can occur in several places, so the search stays inside the
    // first visible parent of that name.
    QWidget* parent = visibleChild(window, parentName);
    return parent ? visibleChild<QAbstractButton>(*parent, name) : nullptr;
}

bool click(QAbstractButton* button, const char* what) {
    if (!button)
        return fail(what);
    // A disabled button ignores click() and this still gives true, so callers wait for the effect
    // themselves.
    button->click();
    return true;
}

QAbstractButton* homeTile(QWidget& window, const QString& title) {
    for (QAbstractButton* tile : window.findChildren<QAbstractButton*>(u"homeTile"_s))
        if (tile->isVisible() && tile->text() == title)
            return tile;
    return nullptr;
}

bool waitForSheet(QWidget& window, const QString& objectName, const QString& title) {
    return waitUntil([&] {
        // Different dialogs can share an object name, so all visible ones are searched and the
        // title decides.
        for (QWidget* sheet : window.findChildren<QWidget*>(objectName))
            if (sheet->isVisible())
                for (QLabel* label : sheet->findChildren<QLabel*>())
                    if (label->isVisible() && label->text() == title)
                        return true;
        return false;
    });
}

QAbstractButton* choiceTitled(QWidget& window, const QString& title) {
    // A prefix is enough, so a row whose accessible name continues after the title is found too;
    // the first match wins.
    for (QAbstractButton* row : window.findChildren<QAbstractButton*>(u"choiceItem"_s))
        if (row->isVisible() && row->accessibleName().startsWith(title))
            return row;
    return nullptr;
}

bool toastSays(QWidget& window, const QString& start) {
    return waitUntil([&] {
        auto* message = visibleChild<QLabel>(window, u"toastMessage"_s);
        return message && message->text().startsWith(start);
    });
}

void scan(QLineEdit* edit, const QString& code) {
    edit->setFocus();
    // insert() types at the cursor and keeps what is there: "12" followed by a scan of "34" reads
    // "1234".
    edit->insert(code);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers at once and takes no ownership, so the events can live on the stack.
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &release);
}

QListView* listRows(QWidget& window, const QString& listName) {
    QWidget* list = visibleChild(window, listName);
    auto* rows = list ? visibleChild<QListView>(*list, u"listRows"_s) : nullptr;
    // Null covers a hidden list, one without a model and one with no rows, which lets callers poll
    // until rows arrive.
    return rows && rows->model() && rows->model()->rowCount() > 0 ? rows : nullptr;
}

// The texts are taken by value because the coroutine outlives the call's arguments; `api` is a
// reference and must outlive the task.
QCoro::Task<bool> signIn(ErpApiClient& api, QString account, QString password) {
    Json login = Json::object();
    login["account"] = account.toStdString();
    login["password"] = password.toStdString();
    const ApiResult<Json> signedIn = co_await api.post(u"/login"_s, login);
    if (!signedIn.isSuccess())
        co_return false;
    api.token = jsonText(jsonAt(signedIn.data(), "token"));
    api.storeId = 1;
    co_return true;
}

void tapRow(QListView& rows, int row, std::optional<int> fromRight) {
    // visualRect uses viewport coordinates, so the events go to the viewport rather than the view
    // itself.
    const QRect rect = rows.visualRect(rows.model()->index(row, 0));
    QPointF at = rect.center();
    if (fromRight)
        at.setX(rect.right() - *fromRight);
    // For a row spanning x 0 to 359, a `fromRight` of 20 taps at x 339, still at mid height.
    const QPointF global = rows.viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rows.viewport(), &press);
    // The left button caused this event but is no longer held, hence NoButton as the held state.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(rows.viewport(), &release);
}

bool back(QWidget& window, const QString& screen) {
    return click(buttonIn(window, screen, QStringLiteral("backButton")), "no back button") &&
           waitUntil([&] { return visibleChild(window, screen) == nullptr; });
}

bool answer(QWidget& window, const QString& dialogName, const std::function<bool(QWidget&)>& fill) {
    if (!waitUntil([&] { return visibleChild(window, dialogName) != nullptr; }))
        return fail("an edit opened no question");
    QWidget* dialog = visibleChild(window, dialogName);
    // `fill` must leave the dialog open, as its confirm button is looked up next. If it gives
    // false, the dialog stays open unanswered.
    if (!fill(*dialog))
        return false;
    return click(visibleChild<QAbstractButton>(*dialog, QStringLiteral("confirmButton")),
                 "the question has no confirm button") &&
           waitUntil([&] { return visibleChild(window, dialogName) == nullptr; });
}

bool typeInto(QWidget& dialog, const QString& editName, const QString& text) {
    auto* edit = visibleChild<QLineEdit>(dialog, editName);
    if (!edit)
        return fail("the question has no text field");
    // Unlike scan, this replaces the whole text, so a prefilled value does not mix with the new
    // one.
    edit->setText(text);
    return true;
}

} // namespace tour

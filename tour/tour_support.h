#pragma once

#include <QDir>
#include <QString>

#include <QCoroTask>
#include <QEventLoop>

#include <functional>
#include <optional>

#include <QWidget>

class ErpApiClient;
class QAbstractButton;
class QLineEdit;
class QListView;

namespace tour {

// Runs the event loop until `condition` holds or `timeoutMs` passes; tells which.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 15000);

// Lets layouts, paints and short animations settle, then saves `widget` as
// `<out>/<name>.png` and says so on stdout, with every control and title on
// it that the accessibility layer cannot name.
bool shoot(QWidget& widget, const QDir& out, const QString& name);

// The first visible descendant of `root` with that object name.
template <typename T = QWidget> T* visibleChild(const QWidget& root, const QString& name) {
    const auto found = root.findChildren<T*>(name);
    for (T* widget : found)
        if (widget->isVisible())
            return widget;
    return nullptr;
}

// Says what went wrong on stderr; false, for `return fail(...)`.
bool fail(const char* what);

// Waits until the visible label of that name reads `text`.
bool waitForText(QWidget& root, const QString& name, const QString& text);

// The visible button of that name inside the visible widget `parentName`.
QAbstractButton* buttonIn(QWidget& window, const QString& parentName, const QString& name);

// Clicks `button`; says `what` and gives false when there is none.
bool click(QAbstractButton* button, const char* what);

// The visible home tile with that title.
QAbstractButton* homeTile(QWidget& window, const QString& title);

// A sheet or dialog of that object name showing a title.
bool waitForSheet(QWidget& window, const QString& objectName, const QString& title);

// The visible row of a choice sheet whose accessible name starts with `title`.
QAbstractButton* choiceTitled(QWidget& window, const QString& title);

// Waits until the toast's message starts with `start`.
bool toastSays(QWidget& window, const QString& start);

// What a trigger scanner does: the code's keys, then Enter.
void scan(QLineEdit* edit, const QString& code);

// The rows of the visible list (an AsyncListView) of that name, once it shows at least one.
QListView* listRows(QWidget& window, const QString& listName);

// Answers the question dialog of that name: `fill` sets its value, then its
// confirm button is clicked and the dialog waited away.
bool answer(QWidget& window, const QString& dialogName, const std::function<bool(QWidget&)>& fill);

// Types `text` into the visible line edit `editName` of a question dialog.
bool typeInto(QWidget& dialog, const QString& editName, const QString& text);

// Signs `api` in to erp-devserver's first store with the demo account.
QCoro::Task<bool> signIn(ErpApiClient& api, QString account, QString password);

// A finger's tap on row `row` of a list view: at its centre, or
// `fromRight` pixels inside its right edge (a button the row draws there).
void tapRow(QListView& rows, int row, std::optional<int> fromRight = std::nullopt);

// Taps the back button of `screen` and waits until the screen is gone.
bool back(QWidget& window, const QString& screen);

// Runs the event loop until `task` ends and gives its result.
template <typename T> T runTask(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> result;
    auto wrapper = [](QCoro::Task<T> running, std::optional<T>* out,
                      QEventLoop* waiting) -> QCoro::Task<void> {
        *out = co_await std::move(running);
        waiting->quit();
    };
    auto running = wrapper(std::move(task), &result, &loop);
    if (!result)
        loop.exec();
    return *std::move(result);
}

} // namespace tour

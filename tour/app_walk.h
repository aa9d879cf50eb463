#pragma once

#include <QDir>
#include <QString>

#include <functional>

class MainWindow;

namespace tour {

struct Credentials {
    QString account;
    QString password;
};

// Opens the real main window with the application library, as the host
// program does, and walks through what a clerk sees: the login screen on a
// handheld and on a desktop, a refused password, the home screen with
// nothing waiting and the printer page, then `alsoInTheFirstShift` from the
// home screen; then, after a shift's offline work was left behind, the home
// screen with work waiting and with work refused.
bool walkTheApplication(const QDir& out, const Credentials& credentials, const QString& apiBaseUrl,
                        const std::function<bool(MainWindow&)>& alsoInTheFirstShift = {});

} // namespace tour

#pragma once

#include <QDir>
#include <QString>

namespace tour {

struct Credentials {
    QString account;
    QString password;
};

// Opens the real main window with the application library, as the host
// program does, and walks through what a clerk sees: the login screen on a
// handheld and on a desktop, a refused password, and the signed-in side.
bool walkTheApplication(const QDir& out, const Credentials& credentials);

} // namespace tour

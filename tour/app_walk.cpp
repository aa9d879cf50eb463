#include "app_walk.h"

#include "main_window.h"
#include "tour_support.h"

#include <engine/engine_view.h>

#include <QAbstractButton>
#include <QLineEdit>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace tour {

namespace {

template <typename T = QWidget> T* visibleChild(const QWidget& root, const QString& name) {
    const auto found = root.findChildren<T*>(name);
    for (T* widget : found)
        if (widget->isVisible())
            return widget;
    return nullptr;
}

bool fail(const char* what) {
    std::fprintf(stderr, "tour: %s\n", what);
    return false;
}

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

} // namespace

bool walkTheApplication(const QDir& out, const Credentials& credentials) {
    MainWindow window{engine::EngineSettings{}};
    window.show();
    window.resize(360, 640);
    if (!waitUntil([&] { return window.engineView()->isStarted(); }))
        return fail("the application did not start");
    if (!waitUntil([&] { return visibleChild(window, u"loginScreen"_s) != nullptr; }))
        return fail("no login screen (is a session left over in the tour home?)");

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
    if (!waitUntil([&] { return visibleChild(window, u"signedInPage"_s) != nullptr; }))
        return fail("signing in with the demo account did not reach the signed-in side");
    // The rest of signing in (store list, permissions) lands a moment later.
    waitUntil([] { return false; }, 800);
    ok &= shoot(window, out, u"04-signed-in"_s);

    if (auto* signOut = visibleChild<QAbstractButton>(window, u"signOutButton"_s)) {
        signOut->click();
        if (!waitUntil([&] { return visibleChild(window, u"loginScreen"_s) != nullptr; }))
            return fail("signing out did not bring the login screen back");
        ok &= shoot(window, out, u"05-signed-out"_s);
    }
    return ok;
}

} // namespace tour

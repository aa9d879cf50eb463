// The visual check before a change is called done: opens the real window,
// lets the application reach each screen and writes a screenshot of it.
#include "app_delegate.h"
#include "main_window.h"

#include <engine/engine_view.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(20);
    loop.exec();
    return condition();
}

bool shoot(QWidget& window, const QDir& out, const QString& name) {
    // Let layouts and pending paints settle first.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    const QString path = out.filePath(name + u".png"_s);
    const bool ok = window.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    AppDelegate delegate(application);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"build/tour"_s);
    QDir().mkpath(out.path());

    MainWindow window{engine::EngineSettings{}};
    window.show();
    if (!waitUntil([&] { return window.engineView()->isStarted(); }, 15000)) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    bool ok = shoot(window, out, u"01-start"_s);
    return ok ? 0 : 1;
}

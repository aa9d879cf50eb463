#include "tour_support.h"

#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace tour {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    if (condition())
        return true;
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

bool shoot(QWidget& widget, const QDir& out, const QString& name) {
    QEventLoop settle;
    QTimer::singleShot(400, &settle, &QEventLoop::quit);
    settle.exec();
    const QString path = out.filePath(name + u".png"_s);
    const bool ok = widget.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

bool fail(const char* what) {
    std::fprintf(stderr, "tour: %s\n", what);
    return false;
}

bool waitForText(QWidget& root, const QString& name, const QString& text) {
    return waitUntil([&] {
        auto* label = visibleChild<QLabel>(root, name);
        return label && label->text() == text;
    });
}

} // namespace tour

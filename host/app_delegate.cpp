#include "app_delegate.h"

#include "plugins/common/private_files.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QMessageBox>
#include <QStandardPaths>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
constexpr int kStartFailureExitCode = 2;
constexpr int kAlreadyRunningExitCode = 3;
const QString kLockFileName = u"tallyport.lock"_s;
} // namespace

AppDelegate::AppDelegate(QApplication& application)
    : QObject(&application)
    , m_application(application) {
    QApplication::setOrganizationName(u"Tallyport"_s);
    QApplication::setApplicationName(u"Tallyport"_s);
    QApplication::setApplicationDisplayName(u"仓立达 · 盘点机"_s);
    // Ties the window to the installed tallyport.desktop (its name and icon).
    QGuiApplication::setDesktopFileName(u"tallyport"_s);
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::reportStartFailure(const QString& reason) {
    tellAndExit(u"仓立达无法启动：程序文件缺失或已损坏，请重新安装。"_s, reason, kStartFailureExitCode);
}

bool AppDelegate::claimSingleInstance() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    private_files::ensureFolder(folder);
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(kLockFileName));
    // A terminal runs for a whole shift: the lock never ages out, it is stale
    // only when the process that wrote it is gone (a crash, a power cut).
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_instanceLock = std::move(lock);
        return true;
    }
    if (lock->error() == QLockFile::LockFailedError)
        return false;
    // The folder cannot be written at all: the databases there fail the same
    // way and say so themselves; refusing to start would help nobody.
    std::fprintf(stderr, "Tallyport: cannot take the lock file in %s (error %d)\n", qPrintable(folder),
                 int(lock->error()));
    return true;
}

void AppDelegate::reportAlreadyRunning() {
    tellAndExit(u"仓立达已在运行"_s, u"同一账户在这台电脑上只能打开一个仓立达，请切换到已打开的窗口。"_s,
                kAlreadyRunningExitCode);
}

void AppDelegate::tellAndExit(const QString& text, const QString& detail, int exitCode) {
    std::fprintf(stderr, "%s\n%s\n", qPrintable(text), qPrintable(detail));

    const QString platform = QApplication::platformName();
    if (platform == u"offscreen"_s || platform == u"minimal"_s) {
        // Queued: also right when the event loop has not started yet.
        QMetaObject::invokeMethod(
            &m_application, [exitCode] { QApplication::exit(exitCode); }, Qt::QueuedConnection);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                                QMessageBox::Close);
    box->setInformativeText(detail);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, &m_application, [exitCode] { QApplication::exit(exitCode); });
    box->open();
}

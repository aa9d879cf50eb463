#include "app_delegate.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
constexpr int kStartFailureExitCode = 2;
}

AppDelegate::AppDelegate(QApplication& application)
    : QObject(&application)
    , m_application(application) {
    QApplication::setOrganizationName(u"Tallyport"_s);
    QApplication::setApplicationName(u"Tallyport"_s);
    QApplication::setApplicationDisplayName(u"仓立达 · 盘点机"_s);
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

void AppDelegate::reportStartFailure(const QString& reason) {
    const QString text = u"仓立达无法启动：程序文件缺失或已损坏，请重新安装。"_s;
    std::fprintf(stderr, "%s\n%s\n", qPrintable(text), qPrintable(reason));

    const QString platform = QApplication::platformName();
    if (platform == u"offscreen"_s || platform == u"minimal"_s) {
        QApplication::exit(kStartFailureExitCode);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                                QMessageBox::Close);
    box->setInformativeText(reason);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, &m_application, [] { QApplication::exit(kStartFailureExitCode); });
    box->open();
}

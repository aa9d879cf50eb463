#include "app_delegate.h"
#include "main_window.h"
#include "startup/first_frame_report.h"

#include <engine/engine_view.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// In the build tree libApp.so lies next to the program; an installed program
// keeps it with libengine.so in its private library folder.
QString appLibraryDirectory() {
    const QDir programDir(QCoreApplication::applicationDirPath());
    if (QFileInfo::exists(programDir.filePath(QStringLiteral("libApp.so"))))
        return programDir.path();
    return QDir::cleanPath(programDir.filePath(QStringLiteral(TALLYPORT_PRIVATE_LIBRARY_DIR)));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    AppDelegate delegate(application);
    if (!delegate.claimSingleInstance()) {
        delegate.reportAlreadyRunning();
        return QApplication::exec();
    }

    MainWindow window{engine::EngineSettings{appLibraryDirectory()}};
    QObject::connect(window.engineView(), &engine::EngineView::startFailed, &delegate,
                     [&delegate, &window](const QString& reason) {
                         window.hide();
                         delegate.reportStartFailure(reason);
                     });
    // The engine view is painted empty before the application adds its first screen.
    FirstFrameReport::installIfAsked(window.engineView(), FirstFrameReport::Watch::childrenOnly);
    window.show();
    return QApplication::exec();
}

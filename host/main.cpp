#include "app_delegate.h"
#include "main_window.h"

#include <engine/engine_view.h>

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    AppDelegate delegate(application);
    if (!delegate.claimSingleInstance()) {
        delegate.reportAlreadyRunning();
        return QApplication::exec();
    }

    MainWindow window{engine::EngineSettings{}};
    QObject::connect(window.engineView(), &engine::EngineView::startFailed, &delegate,
                     [&delegate, &window](const QString& reason) {
                         window.hide();
                         delegate.reportStartFailure(reason);
                     });
    window.show();
    return QApplication::exec();
}

#include "main_window.h"

#include "generated_plugin_registrant.h"
#include "ui_main_window.h"

#include <engine/engine_view.h>

#include <QApplication>

MainWindow::MainWindow(const engine::EngineSettings& settings, QWidget* parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::MainWindow>()) {
    m_ui->setupUi(this);
    connect(m_ui->actionQuit, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->actionMinimize, &QAction::triggered, this, &QWidget::showMinimized);
    awakeFromNib(settings);
}

MainWindow::~MainWindow() = default;

void MainWindow::awakeFromNib(const engine::EngineSettings& settings) {
    // 1. The engine view; it loads and starts the application library.
    m_engineView = new engine::EngineView(settings);
    // 2. The frame as laid down in the interface file.
    const QRect frame = geometry();
    // 3. The engine view becomes the content.
    QWidget* placeholder = takeCentralWidget();
    delete placeholder;
    setCentralWidget(m_engineView);
    // 4. Replacing the content may resize the window: put the frame back.
    setGeometry(frame);
    update();
    // 5. Native services, before the application's entry runs.
    RegisterGeneratedPlugins(m_engineView, settings.libraryDirectory.isEmpty()
                                               ? QCoreApplication::applicationDirPath()
                                               : settings.libraryDirectory);
    // The application names the window; the interface file's title stands until then.
    connect(m_engineView, &engine::EngineView::titleChanged, this, &QWidget::setWindowTitle);
}

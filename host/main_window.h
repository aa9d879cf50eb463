#pragma once

#include <QMainWindow>

#include <memory>

namespace engine {
class EngineView;
struct EngineSettings;
} // namespace engine

namespace Ui {
class MainWindow;
}

// The one window of the program. Its size, title and menu come from
// main_window.ui; its content is the engine's view, which runs the application.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const engine::EngineSettings& settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    engine::EngineView* engineView() const { return m_engineView; }

private:
    void awakeFromNib(const engine::EngineSettings& settings);

    std::unique_ptr<Ui::MainWindow> m_ui;
    engine::EngineView* m_engineView = nullptr;
};

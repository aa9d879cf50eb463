#pragma once

#include <QObject>

#include <memory>

class QApplication;
class QLockFile;
class QString;

// Answers the questions the platform asks of the application: closing the
// main window quits, and a start failure is told to the user before exiting.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QApplication& application);
    ~AppDelegate() override;

    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

    // The application library could not be started: say so and quit with a
    // non-zero status. Without a visible screen (offscreen, minimal) nobody
    // could answer a window, so the text goes to standard error only.
    void reportStartFailure(const QString& reason);

    // One terminal per user account: takes the lock file in the data folder
    // for the life of the process, so a second start cannot replay the same
    // offline work again. False while another running terminal holds it; a
    // lock left by a terminal that died is taken over.
    bool claimSingleInstance();
    // Another terminal runs: say so and quit with a non-zero status once the
    // event loop runs (on a visible screen after the message is closed).
    void reportAlreadyRunning();

private:
    void tellAndExit(const QString& text, const QString& detail, int exitCode);

    QApplication& m_application;
    std::unique_ptr<QLockFile> m_instanceLock;
};

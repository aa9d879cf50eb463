#pragma once

#include <QObject>

class QApplication;
class QString;

// Answers the questions the platform asks of the application: closing the
// main window quits, and a start failure is told to the user before exiting.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QApplication& application);

    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

    // The application library could not be started: say so and quit with a
    // non-zero status. Without a visible screen (offscreen, minimal) nobody
    // could answer a window, so the text goes to standard error only.
    void reportStartFailure(const QString& reason);

private:
    QApplication& m_application;
};

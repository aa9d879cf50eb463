#pragma once

#include <QObject>

class QWidget;

// An opt-in start-up probe for the cold-start benchmark. With the
// environment variable TALLYPORT_REPORT_FIRST_FRAME set, it writes one line
// "first-frame <ns>" (the steady clock, CLOCK_MONOTONIC, so another process
// can compare it with the moment it started us) to stdout once the first
// frame showing content under `root` has been painted; with the value "quit"
// the program then ends. Without the variable nothing is installed.
class FirstFrameReport : public QObject {
    Q_OBJECT
public:
    enum class Watch {
        // Paint events of the root itself count (a plain window).
        rootAndChildren,
        // Only those of widgets inside it: the root may be painted empty
        // before its content is added.
        childrenOnly,
    };

    static void installIfAsked(QWidget* root, Watch watch);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FirstFrameReport(QWidget* root, Watch watch, bool quitAfter);
    bool isContent(QObject* watched) const;
    void report();

    QWidget* m_root;
    Watch m_watch;
    bool m_quitAfter;
    bool m_seen = false;
};

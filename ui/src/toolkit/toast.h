#pragma once

#include "toolkit/screen_host.h"

#include <QFrame>
#include <QPointer>

class QTimer;
class QLabel;

// A transient message floating at the bottom of a host widget. A host shows
// one at a time: a new one replaces the old at once.
class Toast : public QFrame {
    Q_OBJECT
public:
    static Toast* show(QWidget* host, ToastKind kind, const QString& message, int durationMs = 3000);
    // The neutral snack-bar look.
    static Toast* showMessage(QWidget* host, const QString& message, int durationMs = 3000);
    // The toast showing on a host, if any.
    static Toast* current(const QWidget* host);
    // Takes a host's toast away at once, e.g. when the screen it spoke about is gone.
    static void clear(const QWidget* host);

    QString message() const { return m_message; }
    // Moves the toast back into place over its host (after a resize or a page change).
    void reposition();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Look { success, warning, error, message };
    Toast(QWidget* host, Look look, const QString& message, int durationMs);
    static Toast* place(QWidget* host, Look look, const QString& message, int durationMs);
    void dismiss();

    QString m_message;
    QTimer* m_timer;
};

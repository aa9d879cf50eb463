#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class IconButton;
class IconLabel;
class QHBoxLayout;
class QLabel;
class QVariantAnimation;
class QVBoxLayout;

// A modal surface drawn over the page it was opened from: a centred dialog or
// a bottom sheet with a drag handle, on a dimmed scrim.
//
// Open it with open() and await finished(), or co_await run(). The object
// must outlive that wait: own it with a unique_ptr in the awaiting coroutine
// and let it go afterwards. When its page goes away first, the sheet steps off
// the page and finishes as rejected, so the waiting coroutine always resumes.
class ModalSheet : public QWidget {
    Q_OBJECT
public:
    enum class Kind { dialog, bottomSheet };
    enum Result { Rejected = 0, Accepted = 1 };

    explicit ModalSheet(QWidget* context, Kind kind = Kind::dialog);
    ~ModalSheet() override;

    Kind kind() const { return m_kind; }
    QWidget* panel() const { return m_panel; }
    // Where subclasses put their content, between the title and the buttons.
    QVBoxLayout* contentLayout() const { return m_content; }
    // Right-aligned buttons at the end of a dialog.
    QHBoxLayout* buttonRow() const { return m_buttons; }
    QString title() const;
    void setTitle(const QString& title);
    // A tap on the scrim closes the sheet (true by default); Esc and the back action always do.
    void setBarrierDismissible(bool dismissible) { m_barrierDismissible = dismissible; }
    void setMaximumPanelWidth(int width);
    // 0: only the host's height limits a dialog.
    void setMaximumPanelHeight(int height);
    // An icon before the title; none when empty.
    void setTitleIcon(const QString& iconName);
    // A close button after the title, which rejects; made on first call.
    IconButton* closeButton();
    // A bottom sheet that may take the host's full height.
    void setFullHeight(bool fullHeight);
    // What gets the keyboard focus when the sheet opens (default: the first focusable child).
    void setInitialFocus(QWidget* widget) { m_initialFocus = widget; }

    void open();
    void done(int result);
    void accept() { done(Accepted); }
    void reject() { done(Rejected); }
    int result() const { return m_result; }
    bool isOpen() const { return m_open; }
    // open(), then the result once the sheet has closed.
    QCoro::Task<int> run();

    // Steps off the host (which is going away) and finishes as rejected.
    void detach();

Q_SIGNALS:
    void finished(int result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

    // Places the panel again, after its content changed height.
    void layoutPanel();

private:
    class DragHandle;
    void setProgress(qreal progress);
    void dragBy(int dy);
    void dragEnded(int dy);

    Kind m_kind;
    QPointer<QWidget> m_host;
    QWidget* m_panel;
    QVBoxLayout* m_panelLayout;
    QHBoxLayout* m_header;
    IconLabel* m_titleIcon = nullptr;
    QLabel* m_title;
    IconButton* m_close = nullptr;
    QVBoxLayout* m_content;
    QWidget* m_buttonBar;
    QHBoxLayout* m_buttons;
    QVariantAnimation* m_enter = nullptr;
    QPointer<QWidget> m_initialFocus;
    QPointer<QWidget> m_previousFocus;
    int m_maxPanelWidth;
    int m_maxPanelHeight = 0;
    bool m_fullHeight = false;
    bool m_barrierDismissible = true;
    bool m_open = false;
    int m_result = Rejected;
    qreal m_progress = 1;
    int m_drag = 0;
};

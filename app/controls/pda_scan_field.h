#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace engine {
class Messenger;
}

class ErpButton;
class IconButton;
class Page;
class ScanFeedback;
class QLineEdit;
class ScanFocusKeeper;

// The code input of the warehouse screens. A trigger scanner in keyboard-wedge
// mode types each code into whatever holds the focus and ends it with Enter, so
// the field keeps the focus for itself, turns each Enter into one trimmed code,
// and drops the double reads such scanners produce. Codes typed by hand take the
// same path, and so do codes read with the camera page its camera button opens.
class PdaScanField : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The camera button reaches the camera through `messenger`.
    PdaScanField(engine::Messenger& messenger, std::function<void(const QString&)> onSubmit,
                 const QString& hint, QWidget* parent = nullptr);
    ~PdaScanField() override;

    // Tests replace the clock of the duplicate window so they need not wait.
    void setClock(Clock clock);

    QLineEdit* edit() const { return m_edit; }
    QString hint() const;

    // The click of an accepted code, and the alert of a code typed while a
    // question is open; none is played without one. A screen that checks each
    // code with the service first passes `clickOnAccept` false and plays the
    // click itself once the code counts, so an unknown code gives only the alert.
    void setFeedback(ScanFeedback* feedback, bool clickOnAccept = true) {
        m_feedback = feedback;
        m_clickOnAccept = clickOnAccept;
    }

    // Trims the text and passes it on unless it is blank or a double read of the
    // last code; a camera result comes in here too.
    void submit(const QString& text);
    // Takes the keyboard focus with the caret at the end, unless the field is no
    // longer shown or a sheet stands over its page.
    void secureFocus();

    // Opens the camera page over the field's page and submits the code it
    // returns, or takes the focus back when it returns none.
    QCoro::Task<void> scanWithCamera();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textChanged();
    void placeClearButton();

    engine::Messenger& m_messenger;
    ScanFeedback* m_feedback = nullptr;
    bool m_clickOnAccept = true;
    std::function<void(const QString&)> m_onSubmit;
    Clock m_clock;
    QLineEdit* m_edit;
    IconButton* m_clear;
    ErpButton* m_camera;
    ScanFocusKeeper* m_focus;
    std::optional<QString> m_lastCode;
    std::chrono::steady_clock::time_point m_lastAt;
};

#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>

class ModalSheet;
class Page;
class QKeyEvent;
class QLineEdit;
class QTimer;
class QWidget;

// Keeps the keyboard focus on a scan input. A trigger scanner in keyboard-wedge
// mode types into whatever holds the focus, so the input takes it when first
// shown, when its page is on top again, and 600 ms after losing it, unless a
// dialog or sheet is open over its page (then when that closes) or another
// input the clerk chose still holds it.
//
// While such a sheet holds the focus on something that takes no text (its
// buttons), what the scanner types there would vanish: the keeper collects
// those keys and hands the code on at Enter instead.
class ScanFocusKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefocusDelay{600};

    // Lives as long as `edit` (its parent).
    explicit ScanFocusKeeper(QLineEdit* edit);
    ~ScanFocusKeeper() override;

    // Takes the focus with the caret at the end, unless the input is no longer
    // shown or a sheet stands over its page.
    void secureFocus();

Q_SIGNALS:
    // A code typed, and ended with Enter, while a sheet over the page held the
    // focus on something that takes no text.
    void codeTypedUnderSheet(const QString& code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Page* page() const;
    bool isShownOnItsPage() const;
    ModalSheet* sheetOverPage() const;
    bool anotherInputHoldsFocus() const;
    void shown();
    void refocusTimedOut();
    // True when the key was a scanner's, taken from the sheet.
    bool catchKeyUnderSheet(QWidget* receiver, const QKeyEvent& key);

    QLineEdit* m_edit;
    QTimer* m_refocusTimer;
    // The page as a plain widget: while it is being destroyed it is no longer
    // a Page, and page() says so instead of casting to what it was.
    QPointer<QWidget> m_page;
    QPointer<ModalSheet> m_awaitedSheet;
    bool m_firstShown = false;
    QString m_underSheet; // keys typed at a sheet so far
};

/*
 * Keeps the keyboard focus on one line edit so that a scanner typing like a keyboard always has a
 * target. When the edit loses focus a short timer starts, and on its timeout the focus is taken
 * back, left with another input, or awaited until an open sheet closes. Meanwhile an
 * application-wide filter gathers characters typed at a sheet's buttons and reports them as a code
 * on Enter.
 */
#include "controls/scan_focus_keeper.h"

#include "toolkit/modal_sheet.h"
#include "toolkit/page.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Only the nearest sheet around the widget counts; if that one is already closed, the answer is
// null.
ModalSheet* enclosingSheet(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* sheet = qobject_cast<ModalSheet*>(w))
            return sheet->isOpen() ? sheet : nullptr;
    }
    return nullptr;
}

// Read-only inputs do not count, as typing into them has no effect.
bool isEditableInput(const QWidget* widget) {
    if (auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    return false;
}

} // namespace

ScanFocusKeeper::ScanFocusKeeper(QLineEdit* edit)
    : QObject(edit)
    , m_edit(edit)
    , m_refocusTimer(new QTimer(this)) {
    m_refocusTimer->setSingleShot(true);
    m_refocusTimer->setInterval(kRefocusDelay);
    connect(m_refocusTimer, &QTimer::timeout, this, &ScanFocusKeeper::refocusTimedOut);
    m_edit->installEventFilter(this);
    // Keys typed under a sheet go to other widgets, so a filter on the edit alone would miss them.
    qApp->installEventFilter(this);
}

ScanFocusKeeper::~ScanFocusKeeper() {
    qApp->removeEventFilter(this);
    m_edit->removeEventFilter(this);
}

void ScanFocusKeeper::secureFocus() {
    if (!isShownOnItsPage() || sheetOverPage())
        return;
    m_edit->setFocus(Qt::OtherFocusReason);
    // The caret goes to the end with nothing selected, so the next key adds to the text instead of
    // replacing it.
    m_edit->end(false);
}

bool ScanFocusKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched != m_edit && watched->isWidgetType()) {
        if (catchKeyUnderSheet(static_cast<QWidget*>(watched), static_cast<const QKeyEvent&>(*event)))
            return true;
    }
    if (watched == m_edit) {
        // The change of focus is still under way here, so who holds it is judged only when the
        // timer fires.
        if (event->type() == QEvent::FocusOut && isShownOnItsPage())
            m_refocusTimer->start();
        else if (event->type() == QEvent::Show)
            shown();
    }
    return QObject::eventFilter(watched, event);
}

void ScanFocusKeeper::shown() {
    // The edit may be shown again on a different page; the old page is disconnected so that only
    // the current one triggers a refocus.
    if (Page* page = Page::of(m_edit); page && page != m_page) {
        if (Page* previous = this->page())
            disconnect(previous, &Page::revealed, this, &ScanFocusKeeper::secureFocus);
        m_page = page;
        connect(page, &Page::revealed, this, &ScanFocusKeeper::secureFocus);
    }
    if (!m_firstShown) {
        m_firstShown = true;
        // After the first layout pass, when the page the input stands on is on screen.
        QTimer::singleShot(0, this, &ScanFocusKeeper::secureFocus);
    }
}

Page* ScanFocusKeeper::page() const {
    return qobject_cast<Page*>(m_page.data());
}

bool ScanFocusKeeper::isShownOnItsPage() const {
    if (!m_edit->isVisible())
        return false;
    // An edit that stands on no page is judged by its visibility alone.
    if (!m_page)
        return true;
    const Page* page = this->page();
    return page && page->isShown();
}

ModalSheet* ScanFocusKeeper::sheetOverPage() const {
    if (const Page* page = this->page()) {
        if (ModalSheet* sheet = page->openSheet())
            return sheet;
    }
    // Also finds a sheet the page does not report, as long as the focus is inside it.
    return enclosingSheet(QApplication::focusWidget());
}

bool ScanFocusKeeper::anotherInputHoldsFocus() const {
    QWidget* focus = QApplication::focusWidget();
    return focus && focus != m_edit && isEditableInput(focus);
}

// Returns true to swallow the key. With a sheet's button focused, "A", "1", "2" and Enter are all
// swallowed and "A12" is reported, so the scanner's Enter cannot press the button. Leaving the
// sheet or typing into an input there discards what was gathered.
bool ScanFocusKeeper::catchKeyUnderSheet(QWidget* receiver, const QKeyEvent& key) {
    ModalSheet* sheet = page() && page()->isShown() ? page()->openSheet() : nullptr;
    if (!sheet || enclosingSheet(receiver) != sheet || isEditableInput(receiver)) {
        m_underSheet.clear();
        return false;
    }
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    if (enter) {
        if (m_underSheet.isEmpty())
            return false; // the clerk's own Enter on a button
        // The buffer is emptied before the signal goes out, so the next code starts afresh.
        const QString code = std::exchange(m_underSheet, QString()).trimmed();
        if (!code.isEmpty())
            Q_EMIT codeTypedUnderSheet(code);
        return true;
    }
    const QString text = key.text();
    // A lone space is left to the focused button, which it presses; like shortcuts and control
    // keys, it drops the gathered text.
    const bool printable = !text.isEmpty() && text.at(0).isPrint() && text != u" "_s &&
                           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!printable) {
        m_underSheet.clear();
        return false;
    }
    m_underSheet += text;
    return true;
}

void ScanFocusKeeper::refocusTimedOut() {
    if (!isShownOnItsPage() || m_edit->hasFocus())
        return;
    // Taking the focus from an open dialog would send the clerk's typing to the wrong
    // place: wait for it to close instead.
    if (ModalSheet* sheet = sheetOverPage()) {
        // The timer may fire again while the same sheet is open; remembering the sheet avoids a
        // second connection to it.
        if (m_awaitedSheet != sheet) {
            m_awaitedSheet = sheet;
            connect(
                sheet, &ModalSheet::finished, this,
                [this] {
                    m_awaitedSheet = nullptr;
                    secureFocus();
                },
                Qt::SingleShotConnection);
        }
        return;
    }
    // Another input the clerk chose on the page keeps the focus until it lets go.
    if (anotherInputHoldsFocus())
        return;
    secureFocus();
}

/*
 * Keeps the pages in m_pages, the last entry on top, and moves them on and off the screen. push()
 * gives a page the PageResult to report to, shows it through insert() and then waits. Pages leave
 * through close(), setRoot() or the destructor, which take them off the list before they release
 * the page's sheets and emit the result that resumes the pusher. When the top page closes,
 * revealTop() brings back the one beneath with its old focus.
 */
#include "toolkit/navigator.h"

#include "toolkit/app_bar.h"
#include "toolkit/modal_sheet.h"
#include "toolkit/page.h"
#include "toolkit/toast.h"

#include <QApplication>
#include <QCoroSignal>
#include <QShortcut>

using namespace Qt::StringLiterals;

Navigator::Navigator(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"navigator"_s);
    setAttribute(Qt::WA_StyledBackground);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Back), QKeySequence(Qt::Key_Back)}) {
        auto* shortcut = new QShortcut(keys, this);
        // Window context lets the keys work wherever the focus is in the window, not just on the
        // navigator.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &Navigator::back);
    }
}

Navigator::~Navigator() {
    const QList<Page*> pages = m_pages;
    // With the list emptied and m_navigator null, ~Page() neither calls forget() nor emits
    // finished a second time.
    m_pages.clear();
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
        Page* page = *it;
        page->m_navigator = nullptr;
        page->markClosed();
        if (page->m_result)
            Q_EMIT page->m_result->finished(QVariant());
        delete page;
    }
}

Navigator* Navigator::of(const QWidget* widget) {
    for (auto* w = widget; w; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(const_cast<QWidget*>(w)))
            return navigator;
    }
    return nullptr;
}

void Navigator::setRoot(std::unique_ptr<Page> page) {
    const QList<Page*> old = m_pages;
    m_pages.clear();
    // Top to bottom, so a pushed page finishes before the page under it.
    for (auto it = old.rbegin(); it != old.rend(); ++it) {
        Page* p = *it;
        p->deleteLater();
        p->m_navigator = nullptr;
        p->markClosed();
        p->hide();
        if (p->m_result)
            Q_EMIT p->m_result->finished(QVariant());
    }
    if (page)
        insert(page.release());
}

QCoro::Task<QVariant> Navigator::push(std::unique_ptr<Page> page) {
    if (!page)
        co_return QVariant();
    // The waiter lives in this coroutine's frame and the page holds only a QPointer to it, hence
    // the null checks wherever finished is emitted.
    auto waiter = std::make_unique<PageResult>();
    Page* raw = page.release();
    raw->m_result = waiter.get();
    insert(raw);
    // Nothing of `this` is touched after the wait: the navigator may be gone by then.
    const auto result = co_await qCoro(waiter.get(), &PageResult::finished);
    co_return result;
}

bool Navigator::close(Page* page, const QVariant& result) {
    const qsizetype index = m_pages.indexOf(page);
    // indexOf() gives -1 for a page not on the stack (null included) and 0 for the bottom page;
    // both are refused.
    if (index <= 0)
        return false;
    // Taken before the removal shifts things: of three pages, closing index 2 reveals index 1,
    // while closing index 1 leaves the top page alone and emits no topChanged.
    const bool wasTop = index == m_pages.size() - 1;
    m_pages.removeAt(index);
    // Deletion is queued before anything the page's coroutines wait for can
    // resume them, so they find their page gone when they wake up.
    page->deleteLater();
    page->m_navigator = nullptr;
    page->markClosed();
    page->hide();
    if (page->m_result)
        Q_EMIT page->m_result->finished(result);
    if (wasTop)
        revealTop();
    return true;
}

bool Navigator::pop(const QVariant& result) {
    return close(top(), result);
}

bool Navigator::back() {
    Page* page = top();
    if (!page)
        return false;
    // An open sheet takes the action even on the bottom page. True only says the action was used,
    // since an overridden requestBack() may keep the page.
    if (ModalSheet* sheet = page->openSheet()) {
        sheet->reject();
        return true;
    }
    // The bottom page is never popped.
    if (m_pages.size() < 2)
        return false;
    page->requestBack();
    return true;
}

Page* Navigator::top() const {
    return m_pages.isEmpty() ? nullptr : m_pages.last();
}

Page* Navigator::pageAt(int index) const {
    return index >= 0 && index < m_pages.size() ? m_pages.at(index) : nullptr;
}

int Navigator::toastBottomInset() const {
    const Page* page = top();
    if (!page || !page->bottomBar() || page->bottomBar()->isHidden())
        return 0;
    return page->bottomBar()->height();
}

void Navigator::insert(Page* page) {
    if (Page* below = top()) {
        // Read before hide(), which takes the focus away from the page's children.
        QWidget* focus = QApplication::focusWidget();
        below->m_lastFocus = below->isAncestorOf(focus) ? focus : nullptr;
        below->hide();
    }
    // Reparenting forgets which child asked for the focus while the page was being built.
    const QPointer<QWidget> wanted = page->focusWidget();
    page->setParent(this);
    page->m_navigator = this;
    m_pages.append(page);
    page->appBar()->setBackVisible(m_pages.size() > 1);
    page->setGeometry(rect());
    page->show();
    page->raise();
    if (wanted)
        wanted->setFocus(Qt::OtherFocusReason);
    else
        page->setFocus(Qt::OtherFocusReason);
    // The page was just raised over its siblings and may have a different bottom bar, so the toast
    // is lifted and placed again.
    if (Toast* toast = Toast::current(this)) {
        toast->raise();
        toast->reposition();
    }
    Q_EMIT topChanged(page);
}

// Called by ~Page() when a page is deleted while still stacked, so that no dangling pointer stays
// in the list.
void Navigator::forget(Page* page) {
    m_pages.removeAll(page);
}

void Navigator::revealTop() {
    Page* page = top();
    if (!page)
        return;
    page->setGeometry(rect());
    page->show();
    // Null when the focus was outside the page or its widget has been deleted since.
    if (page->m_lastFocus)
        page->m_lastFocus->setFocus(Qt::OtherFocusReason);
    else
        page->setFocus(Qt::OtherFocusReason);
    if (Toast* toast = Toast::current(this)) {
        toast->raise();
        toast->reposition();
    }
    Q_EMIT topChanged(page);
    Q_EMIT page->revealed();
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Hidden pages are resized too, not just the one on top.
    for (Page* page : std::as_const(m_pages))
        page->setGeometry(rect());
}

#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>

class Page;

// What a push waits for: the result its page closed with. Owned by the
// waiting coroutine, so that it outlives the page.
class PageResult : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void finished(const QVariant& result);
};

// The stack of pages inside the main window. Only the top page is shown; the
// back action (the app bar's back button, Esc, Alt+Left) closes the sheet open
// on it or else the page itself. The bottom page is never popped.
class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The navigator a widget stands in, or null.
    static Navigator* of(const QWidget* widget);

    // Replaces the whole stack with one page; pages removed close with no result.
    void setRoot(std::unique_ptr<Page> page);
    // Shows the page on top and gives the result it closes with (an invalid
    // QVariant when it is closed by the back action or removed).
    QCoro::Task<QVariant> push(std::unique_ptr<Page> page);
    // Closes a page that is not the bottom one; false when it cannot.
    bool close(Page* page, const QVariant& result = {});
    bool pop(const QVariant& result = {});
    // The back action: closes the top page's open sheet, else asks the top
    // page to go back (Page::requestBack()); false on the bottom page.
    bool back();

    Page* top() const;
    int depth() const { return int(m_pages.size()); }
    Page* pageAt(int index) const;
    // Room kept free under toasts: the top page's bottom bar.
    int toastBottomInset() const;

Q_SIGNALS:
    void topChanged(Page* page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class Page;
    void insert(Page* page);
    void forget(Page* page);
    void revealTop();

    QList<Page*> m_pages;
};

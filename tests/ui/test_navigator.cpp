/*
 * Drives a stack of pages through pushing, popping, back actions, dialogs and focus changes.
 * push() takes ownership of a page and returns a task that ends with the page's result once it
 * closes, so tests keep the task, close the page and then await it. An empty QVariant means that
 * the page closed without a result. A fresh navigator with one root page is built for each test,
 * shown and made active, since key and focus handling need an active window.
 */
#include "await_task.h"
#include "test_registry.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/app_bar.h"
#include "toolkit/button.h"
#include "toolkit/confirm_dialog.h"
#include "toolkit/icon_button.h"
#include "toolkit/navigator.h"
#include "toolkit/page.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<Page> makePage(const QString& title) {
    auto page = std::make_unique<Page>();
    page->setTitle(title);
    return page;
}

// A screen whose coroutine asks a question and then touches itself, as every
// screen does after a wait.
class ProbePage : public Page {
public:
    QCoro::Task<QString> askThenTouch() {
        // The page can be destroyed during the wait, so the coroutine watches itself through a
        // QPointer. The member calls after co_await are allowed only once that pointer has been
        // checked.
        QPointer<ProbePage> self(this);
        const bool yes = co_await confirm({u"确认完成入库？"_s, u"提交后库存立即增加。"_s, u"完成入库"_s});
        if (!self)
            co_return u"gone"_s;
        setTitle(yes ? u"已确认"_s : u"未确认"_s);
        // Being alive is not the same as being on the stack: a page can be closed but not yet
        // deleted, and isShown() tells the two apart.
        co_return isShown() ? u"shown"_s : u"closed"_s;
    }
};

// A screen holding work it would lose: it keeps the back action for itself.
class HoldingPage : public Page {
public:
    int backRequests = 0;
    // Overriding without calling the base leaves the page open; the counter proves that the
    // request arrived.
    void requestBack() override { ++backRequests; }
};

ConfirmDialog* openDialog(Page* page) {
    const auto dialogs = page->findChildren<ConfirmDialog*>();
    // Closed dialogs may still be children of the page, so the first open one is picked. The
    // result is null when none is open.
    for (ConfirmDialog* dialog : dialogs) {
        if (dialog->isOpen())
            return dialog;
    }
    return nullptr;
}

} // namespace

class TestNavigator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void pushShowsOnlyTheTopPage();
    void closingAPageGivesItsResultToWhoPushedIt();
    void backActionsCloseTheTopPage_data();
    void backActionsCloseTheTopPage();
    void aPageMayHoldTheBackAction_data();
    void aPageMayHoldTheBackAction();
    void theBottomPageIsNeverPopped();
    void theBackActionClosesAnOpenSheetFirst();
    void aPageClosedWhileItsCoroutineWaitsFindsItselfGone_data();
    void aPageClosedWhileItsCoroutineWaitsFindsItselfGone();
    void focusReturnsToThePageBelow();
    void openPageFromAClosedPageOpensNothing();

private:
    std::unique_ptr<Navigator> m_navigator;
    // Not owned. The navigator holds the root page, so this dangles once the root is replaced or
    // the navigator is destroyed, until init() sets it again.
    Page* m_root = nullptr;
};

void TestNavigator::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
}

void TestNavigator::init() {
    m_navigator = std::make_unique<Navigator>();
    m_navigator->resize(360, 640);
    auto root = makePage(u"库房作业"_s);
    // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
    m_root = root.get();
    m_navigator->setRoot(std::move(root));
    m_navigator->show();
    m_navigator->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_navigator.get()));
}

void TestNavigator::cleanup() {
    // A test may have destroyed the navigator already; resetting an empty pointer does nothing.
    m_navigator.reset();
    // Pages of a finished test are deleted before the next one starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestNavigator::pushShowsOnlyTheTopPage() {
    auto child = makePage(u"库房验收"_s);
    Page* page = child.get();
    auto pushed = m_navigator->push(std::move(child));
    QCOMPARE(m_navigator->depth(), 2);
    QCOMPARE(m_navigator->top(), page);
    QVERIFY(page->isVisible());
    QVERIFY(!m_root->isVisible());
    QVERIFY(page->appBar()->isBackVisible());
    QVERIFY(!m_root->appBar()->isBackVisible());
    QCOMPARE(page->appBar()->backButton()->accessibleName(), u"返回"_s);
    QCOMPARE(page->navigator(), m_navigator.get());
    // The push task is still unfinished here. Popping without a value ends it with an empty
    // QVariant.
    QVERIFY(m_navigator->pop());
    QCOMPARE(testsupport::awaitTask(std::move(pushed)), QVariant());
}

void TestNavigator::closingAPageGivesItsResultToWhoPushedIt() {
    QSignalSpy revealed(m_root, &Page::revealed);
    auto child = makePage(u"验收单"_s);
    QPointer<Page> page = child.get();
    auto pushed = m_navigator->push(std::move(child));
    page->closeScreen(42);
    // The page is still readable straight after closing, so its deletion has to come later. By the
    // time the result has been delivered below, the QPointer must be null.
    QVERIFY(!page->isShown());
    QCOMPARE(testsupport::awaitTask(std::move(pushed)), QVariant(42));
    QVERIFY(!page);
    QCOMPARE(m_navigator->depth(), 1);
    QVERIFY(m_root->isVisible());
    // Uncovering the root is announced once for one closed page.
    QCOMPARE(revealed.count(), 1);
}

void TestNavigator::backActionsCloseTheTopPage_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("back button") << u"button"_s;
    QTest::newRow("Esc") << u"esc"_s;
    QTest::newRow("Alt+Left") << u"alt-left"_s;
}

void TestNavigator::backActionsCloseTheTopPage() {
    QFETCH(QString, how);
    auto child = makePage(u"出库拣货"_s);
    Page* page = child.get();
    auto pushed = m_navigator->push(std::move(child));
    if (how == u"button")
        QTest::mouseClick(page->appBar()->backButton(), Qt::LeftButton);
    else if (how == u"esc")
        QTest::keyClick(page, Qt::Key_Escape);
    else
        QTest::keyClick(page, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(m_navigator->depth(), 1);
    QCOMPARE(testsupport::awaitTask(std::move(pushed)), QVariant());
    QVERIFY(m_root->isVisible());
}

void TestNavigator::aPageMayHoldTheBackAction_data() {
    // Reuses the same three ways of going back, so a way added there is tested against a holding
    // page too.
    backActionsCloseTheTopPage_data();
}

void TestNavigator::aPageMayHoldTheBackAction() {
    QFETCH(QString, how);
    auto child = std::make_unique<HoldingPage>();
    HoldingPage* page = child.get();
    auto pushed = m_navigator->push(std::move(child));
    if (how == u"button")
        QTest::mouseClick(page->appBar()->backButton(), Qt::LeftButton);
    else if (how == u"esc")
        QTest::keyClick(page, Qt::Key_Escape);
    else
        QTest::keyClick(page, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(page->backRequests, 1);
    QCOMPARE(m_navigator->top(), page);
    QVERIFY(page->isShown());
    // Closing from the page's own code does not pass through requestBack(), so a page that holds
    // the back action can still leave with a result.
    page->closeScreen(7);
    QCOMPARE(testsupport::awaitTask(std::move(pushed)), QVariant(7));
}

void TestNavigator::theBottomPageIsNeverPopped() {
    // Four routes are tried against the last page: pop(), back(), Esc and its own closeScreen().
    // The stack must keep a depth of 1 after all of them.
    QVERIFY(!m_navigator->pop());
    QVERIFY(!m_navigator->back());
    QTest::keyClick(m_root, Qt::Key_Escape);
    m_root->closeScreen(1);
    QCOMPARE(m_navigator->depth(), 1);
    QVERIFY(m_root->isShown());
    QVERIFY(m_root->isVisible());
}

void TestNavigator::theBackActionClosesAnOpenSheetFirst() {
    auto child = std::make_unique<ProbePage>();
    ProbePage* page = child.get();
    auto pushed = m_navigator->push(std::move(child));
    // The coroutine runs at once up to its question, so the dialog is already open when the next
    // line looks for it.
    auto asked = page->askThenTouch();
    ConfirmDialog* dialog = openDialog(page);
    QVERIFY(dialog);
    // Esc reaches the dialog first and counts as a no: the coroutine resumes with false, sets the
    // unconfirmed title and finds its page still shown. Only the second Esc, sent below, closes
    // the page.
    QTest::keyClick(dialog->confirmButton(), Qt::Key_Escape);
    QCOMPARE(testsupport::awaitTask(std::move(asked)), u"shown"_s);
    QCOMPARE(page->appBar()->title(), u"未确认"_s);
    QCOMPARE(m_navigator->top(), page);
    QTest::keyClick(page, Qt::Key_Escape);
    QCOMPARE(m_navigator->depth(), 1);
    QCOMPARE(testsupport::awaitTask(std::move(pushed)), QVariant());
}

void TestNavigator::aPageClosedWhileItsCoroutineWaitsFindsItselfGone_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("popped") << u"pop"_s;
    QTest::newRow("stack replaced") << u"root"_s;
    QTest::newRow("navigator destroyed") << u"destroy"_s;
}

void TestNavigator::aPageClosedWhileItsCoroutineWaitsFindsItselfGone() {
    QFETCH(QString, how);
    auto child = std::make_unique<ProbePage>();
    ProbePage* page = child.get();
    auto pushed = m_navigator->push(std::move(child));
    auto asked = page->askThenTouch();
    // Makes sure the coroutine is really suspended on the dialog before the page is taken away
    // from under it.
    QVERIFY(openDialog(page));
    if (how == u"pop")
        QVERIFY(m_navigator->pop(7));
    else if (how == u"root")
        m_navigator->setRoot(makePage(u"登录"_s));
    else
        m_navigator.reset();
    // Whichever way the page went, the waiting coroutine must resume and finish instead of hanging
    // or touching a dead page.
    QCOMPARE(testsupport::awaitTask(std::move(asked)), u"gone"_s);
    // Only pop(7) carries a value. Replacing the root or destroying the navigator still ends the
    // push task, but with an empty result.
    QCOMPARE(testsupport::awaitTask(std::move(pushed)), how == u"pop" ? QVariant(7) : QVariant());
}

void TestNavigator::focusReturnsToThePageBelow() {
    auto* body = new QWidget;
    auto* edit = new QLineEdit(body);
    edit->setObjectName(u"scanEdit"_s);
    (new QVBoxLayout(body))->addWidget(edit);
    m_root->setBody(body);
    edit->setFocus();
    // Focus changes arrive through the event loop, so they are polled for rather than checked at
    // once.
    QTRY_VERIFY(edit->hasFocus());

    auto child = makePage(u"相机扫码"_s);
    auto* other = new QLineEdit;
    child->setBody(other);
    // Focus is requested before the page is on the stack and has to take effect when it is shown.
    other->setFocus();
    auto pushed = m_navigator->push(std::move(child));
    QTRY_VERIFY(other->hasFocus());
    QVERIFY(m_navigator->pop());
    // Nothing sets focus again by hand; the navigator has to give it back to the field that had it
    // before the push.
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(testsupport::awaitTask(std::move(pushed)), QVariant());
}

void TestNavigator::openPageFromAClosedPageOpensNothing() {
    auto child = makePage(u"单据中心"_s);
    QPointer<Page> page = child.get();
    auto pushed = m_navigator->push(std::move(child));

    // A page that is shown opens the page and gets its result.
    auto opened = page->openPage([] { return makePage(u"单据详情"_s); });
    QCOMPARE(m_navigator->depth(), 3);
    // The inner page is the top one at depth 3, and its value goes to the openPage() call that
    // opened it.
    m_navigator->top()->closeScreen(u"reload"_s);
    QCOMPARE(testsupport::awaitTask(std::move(opened)), QVariant(u"reload"_s));

    QVERIFY(m_navigator->pop());
    bool built = false;
    // The popped page object is still used here, so it must outlive pop(). Its factory must not
    // even be called, which the flag proves, and the task ends with an empty result.
    auto refused = page->openPage([&] {
        built = true;
        return makePage(u"不应打开"_s);
    });
    QCOMPARE(testsupport::awaitTask(std::move(refused)), QVariant());
    QVERIFY(!built);
    QCOMPARE(m_navigator->depth(), 1);
    QCOMPARE(testsupport::awaitTask(std::move(pushed)), QVariant());
}

TALLYPORT_TEST(TestNavigator)
#include "test_navigator.moc"

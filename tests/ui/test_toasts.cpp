/*
 * Checks the short messages shown over a navigator, raised through the toast helpers, through a
 * page or directly. The tests look at the Toast children of the navigator: at most one may exist,
 * it must sit clear of the bottom bar, and it must vanish after its time. Messages from a closed
 * page or from a widget outside any page must not appear. Every test starts with a new navigator
 * holding one page with a label in it.
 */
#include "await_task.h"
#include "components/feedback.h"
#include "test_registry.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/navigator.h"
#include "toolkit/page.h"
#include "toolkit/toast.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The toast must contain a label with this object name, since the lookup result is used directly.
QString shownText(const Toast* toast) {
    return toast->findChild<QLabel*>(u"toastMessage"_s)->text();
}
} // namespace

class TestToasts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void aSecondToastReplacesTheFirstAtOnce();
    void aSnackBarReplacesAToastToo();
    void aToastFloatsAboveTheBottomBar();
    void aClosedPageShowsNothing();
    void aWidgetOutsideAnyPageShowsNothing();
    void aToastGoesAwayByItself();

private:
    std::unique_ptr<Navigator> m_navigator;
    Page* m_page = nullptr;
    // Stands for any widget deep inside a page: the helpers are given only this label and have to
    // find the place to show the message themselves.
    QWidget* m_field = nullptr;
};

void TestToasts::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
}

void TestToasts::init() {
    m_navigator = std::make_unique<Navigator>();
    m_navigator->resize(360, 640);
    auto page = std::make_unique<Page>();
    auto* body = new QWidget;
    m_field = new QLabel(u"字段"_s, body);
    new QVBoxLayout(body);
    body->layout()->addWidget(m_field);
    page->setBody(body);
    m_page = page.get();
    m_navigator->setRoot(std::move(page));
    m_navigator->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_navigator.get()));
}

void TestToasts::cleanup() {
    // Destroys the page and its label as well, so m_page and m_field are stale until init() runs
    // again.
    m_navigator.reset();
}

void TestToasts::aSecondToastReplacesTheFirstAtOnce() {
    ErpToast::success(m_field, u"盘点结果已提交"_s);
    ErpToast::warning(m_field, u"有 2 个商品没有账面数"_s);
    const auto toasts = m_navigator->findChildren<Toast*>();
    // No event loop runs between the two calls and this count, so the first toast must already
    // have left the children, not merely be hidden or waiting for deletion.
    QCOMPARE(toasts.size(), 1);
    QVERIFY(toasts.first()->isVisible());
    QCOMPARE(shownText(toasts.first()), u"有 2 个商品没有账面数"_s);
    QCOMPARE(toasts.first()->accessibleName(), u"有 2 个商品没有账面数"_s);
}

void TestToasts::aSnackBarReplacesAToastToo() {
    m_page->toast(ToastKind::error, u"补录失败"_s);
    m_page->snack(u"已保存"_s);
    const auto toasts = m_navigator->findChildren<Toast*>();
    QCOMPARE(toasts.size(), 1);
    // A snack bar is also found as a Toast, which is why it shares the one-at-a-time rule; the
    // object name tells the two apart.
    QCOMPARE(toasts.first()->objectName(), u"snackBar"_s);
    QCOMPARE(shownText(toasts.first()), u"已保存"_s);
}

void TestToasts::aToastFloatsAboveTheBottomBar() {
    auto* bar = new QLabel(u"底栏"_s);
    bar->setMinimumHeight(56);
    m_page->setBottomBar(bar);
    // The bar gets its height when the layout runs, and the position check below would mean
    // nothing before that.
    QTRY_VERIFY(m_page->bottomBar()->height() >= 56);
    m_page->toast(ToastKind::success, u"入库成功"_s);
    const Toast* toast = Toast::current(m_navigator.get());
    QVERIFY(toast);
    // The bar's top edge is mapped into navigator coordinates, because its own geometry is
    // relative to its parent.
    QVERIFY(toast->geometry().bottom() < m_page->bottomBar()->mapTo(m_navigator.get(), QPoint(0, 0)).y());
    QVERIFY(toast->geometry().left() >= 16);
    // With a width of 360 the toast has to lie between 16 and 344.
    QVERIFY(toast->geometry().right() <= m_navigator->width() - 16);
}

void TestToasts::aClosedPageShowsNothing() {
    auto child = std::make_unique<Page>();
    QPointer<Page> page = child.get();
    auto pushed = m_navigator->push(std::move(child));
    QVERIFY(m_navigator->pop());
    // The page has been popped but its object is still used, so both calls must cope with a page
    // that is no longer shown.
    page->toast(ToastKind::error, u"不应出现"_s);
    page->snack(u"不应出现"_s);
    QVERIFY(!Toast::current(m_navigator.get()));
    QCOMPARE(testsupport::awaitTask(std::move(pushed)), QVariant());
}

void TestToasts::aWidgetOutsideAnyPageShowsNothing() {
    QWidget loose;
    ErpToast::error(&loose, u"不应出现"_s);
    QVERIFY(!Toast::current(m_navigator.get()));
    // The message must not attach itself to the loose widget either.
    QVERIFY(loose.findChildren<Toast*>().isEmpty());
}

void TestToasts::aToastGoesAwayByItself() {
    Toast::show(m_navigator.get(), ToastKind::success, u"已补录，可继续扫描"_s, 30);
    // The toast must be there immediately after show(); only then does its later absence prove
    // that it went away by itself.
    QVERIFY(Toast::current(m_navigator.get()));
    QTRY_VERIFY(!Toast::current(m_navigator.get()));
}

TALLYPORT_TEST(TestToasts)
#include "test_toasts.moc"

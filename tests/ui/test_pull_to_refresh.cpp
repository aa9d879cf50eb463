/*
 * Simulates mouse pulls on a refreshable list and checks when the refresh action starts, how often
 * it runs and what happens to taps. The action is a coroutine that suspends on a gate signal, so a
 * test can look at the refreshing state for as long as it likes and then end it by emitting the
 * signal. Each test gets a new list with one row, and counters record runs and taps.
 */
#include "test_registry.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/pull_to_refresh.h"

#include <QCoroSignal>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Lets a test decide when the refresh action ends.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // A signal is not remembered: it wakes only an action that is already waiting, so the pull
    // must come before the emit.
    void opened();
};
} // namespace

class TestPullToRefresh : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void aLongPullRefreshesOnceWithTheIndicatorSpinning();
    void aShortPullDoesNothing();
    void aPullStartingOnARowDoesNotTapIt();
    void aPullWhileRefreshingStartsNoSecondRefresh();
    void aListClosedWhileRefreshingLeavesTheRunningActionWhole();

private:
    void pull(QWidget* from, int distance);

    std::unique_ptr<PullToRefresh> m_list;
    QPushButton* m_row = nullptr;
    // Belongs to the test object and not to the list, so an action can still be released after its
    // list has been destroyed.
    Gate m_gate;
    int m_runs = 0;
    int m_taps = 0;
};

void TestPullToRefresh::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
}

void TestPullToRefresh::init() {
    m_runs = 0;
    m_taps = 0;
    m_list = std::make_unique<PullToRefresh>();
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    m_row = new QPushButton(u"验收单 R-0001"_s);
    connect(m_row, &QPushButton::clicked, this, [this] { ++m_taps; });
    rows->addWidget(m_row);
    rows->addStretch(1);
    m_list->setContent(content);
    m_list->setRefreshAction([this]() -> QCoro::Task<void> {
        ++m_runs;
        co_await qCoro(&m_gate, &Gate::opened);
    });
    m_list->resize(360, 600);
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
}

void TestPullToRefresh::cleanup() {
    // The list may already be gone after a test that closes it. If a refresh is still running, the
    // gate is opened so that the coroutine finishes before the list is destroyed and does not leak
    // into the next test.
    if (m_list && m_list->isRefreshing()) {
        Q_EMIT m_gate.opened();
        QTRY_VERIFY(!m_list->isRefreshing());
    }
    m_list.reset();
}

void TestPullToRefresh::aListClosedWhileRefreshingLeavesTheRunningActionWhole() {
    // Shared ownership lets the counter be read both by the test and by the coroutine, whichever
    // lasts longer.
    auto finished = std::make_shared<int>(0);
    // Like a screen's loader: it reads its captures again after the wait.
    m_list->setRefreshAction([this, finished]() -> QCoro::Task<void> {
        co_await qCoro(&m_gate, &Gate::opened);
        ++*finished;
    });
    pull(m_list->scrollArea()->viewport(), 2 * PullToRefresh::kThreshold + 40);
    QVERIFY(m_list->isRefreshing());
    // Destroys the list, and with it the stored action, while the coroutine is suspended. Its
    // captures must survive this, because the line after the wait reads them.
    m_list.reset();
    Q_EMIT m_gate.opened();
    QTRY_COMPARE(*finished, 1);
}

void TestPullToRefresh::pull(QWidget* from, int distance) {
    const QPoint start(from->width() / 2, from->height() / 2);
    QTest::mousePress(from, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(from, start + QPoint(0, distance * step / 4));
    QTest::mouseRelease(from, Qt::LeftButton, {}, start + QPoint(0, distance));
}

void TestPullToRefresh::aLongPullRefreshesOnceWithTheIndicatorSpinning() {
    QSignalSpy finished(m_list.get(), &PullToRefresh::refreshFinished);
    auto* indicator = m_list->findChild<QWidget*>(u"refreshIndicator"_s);
    pull(m_list->scrollArea()->viewport(), 2 * PullToRefresh::kThreshold + 40);
    QCOMPARE(m_runs, 1);
    QVERIFY(m_list->isRefreshing());
    QVERIFY(indicator->isVisible());
    Q_EMIT m_gate.opened();
    // The action ends through the event loop, so the finish signal is waited for; the indicator is
    // hidden by then.
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!m_list->isRefreshing());
    QVERIFY(!indicator->isVisible());
}

void TestPullToRefresh::aShortPullDoesNothing() {
    // A pull as long as the threshold itself is not enough. The tests that expect a refresh pull
    // twice that distance plus 40.
    pull(m_list->scrollArea()->viewport(), PullToRefresh::kThreshold);
    QCOMPARE(m_runs, 0);
    QVERIFY(!m_list->findChild<QWidget*>(u"refreshIndicator"_s)->isVisible());
}

void TestPullToRefresh::aPullStartingOnARowDoesNotTapIt() {
    pull(m_row, 2 * PullToRefresh::kThreshold + 40);
    QCOMPARE(m_runs, 1);
    QCOMPARE(m_taps, 0);
    // The row saw the press, so it must also be released from its pressed look once the pull takes
    // over.
    QVERIFY(!m_row->isDown());
    // An ordinary tap still is one.
    QTest::mouseClick(m_row, Qt::LeftButton);
    QCOMPARE(m_taps, 1);
}

void TestPullToRefresh::aPullWhileRefreshingStartsNoSecondRefresh() {
    pull(m_list->scrollArea()->viewport(), 2 * PullToRefresh::kThreshold + 40);
    pull(m_list->scrollArea()->viewport(), 2 * PullToRefresh::kThreshold + 40);
    // Calling refresh() directly obeys the same rule as the second pull: it starts no new run, so
    // the count stays at 1. The returned task is kept until the end of the test.
    auto again = m_list->refresh();
    QCOMPARE(m_runs, 1);
    Q_EMIT m_gate.opened();
    QTRY_VERIFY(!m_list->isRefreshing());
    Q_UNUSED(again);
}

TALLYPORT_TEST(TestPullToRefresh)
#include "test_pull_to_refresh.moc"

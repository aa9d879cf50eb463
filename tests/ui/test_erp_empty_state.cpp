/*
 * Checks how an empty-state widget arranges itself at different heights and when its action button
 * appears. A data table pairs a height and a compact flag with the expected margins, icon size,
 * visible parts and button height, and one test builds the widget for each row and measures its
 * named children. The other tests cover an empty callback and a click on the button. The light
 * theme is installed and animations are switched off once, before the first widget exists.
 */
#include "components/feedback.h"
#include "test_registry.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/button.h"

#include <QLayout>
#include <QTest>

using namespace Qt::StringLiterals;

class TestErpEmptyState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void layoutFollowsTheHeight_data();
    void layoutFollowsTheHeight();
    void noButtonWithoutAnAction();
    void theButtonRunsTheAction();
};

void TestErpEmptyState::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
}

void TestErpEmptyState::layoutFollowsTheHeight_data() {
    QTest::addColumn<int>("height"); // -1: the parent does not bound it
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("vertical");
    QTest::addColumn<int>("horizontal");
    QTest::addColumn<int>("circle"); // 0: no icon
    QTest::addColumn<bool>("description");
    QTest::addColumn<int>("buttonHeight");
    // The title and the button are expected in every row; the icon and the description are what
    // give way as height shrinks.
    QTest::newRow("very short") << 100 << false << 4 << 12 << 0 << false << 32;
    QTest::newRow("150 high: title and compact button only") << 150 << false << 8 << 20 << 0 << false << 32;
    QTest::newRow("short: small icon") << 250 << false << 12 << 20 << 36 << false << 48;
    // Same numbers as the row above, because compact changes nothing at 250. At 350 it only
    // shrinks the icon from 64 to 48, and at 500 it also cuts the vertical margin from 56 to 20.
    QTest::newRow("short, compact flag has no say yet") << 250 << true << 12 << 20 << 36 << false << 48;
    QTest::newRow("medium: description shows") << 350 << false << 20 << 20 << 64 << true << 48;
    QTest::newRow("medium compact") << 350 << true << 20 << 20 << 48 << true << 48;
    QTest::newRow("tall") << 500 << false << 56 << 20 << 64 << true << 48;
    QTest::newRow("tall compact") << 500 << true << 20 << 20 << 48 << true << 48;
    QTest::newRow("unbounded") << -1 << false << 56 << 20 << 64 << true << 48;
    QTest::newRow("unbounded compact") << -1 << true << 20 << 20 << 48 << true << 48;
}

void TestErpEmptyState::layoutFollowsTheHeight() {
    QFETCH(int, height);
    QFETCH(bool, compact);
    QFETCH(int, vertical);
    QFETCH(int, horizontal);
    QFETCH(int, circle);
    QFETCH(bool, description);
    QFETCH(int, buttonHeight);

    ErpEmptyState state(u"无法获取任务"_s, u"cloud_off"_s);
    state.setDescription(u"网络连接失败，请检查网络"_s);
    // The callback does nothing but is not empty, and that is enough for the button to be shown.
    state.setAction(u"重试"_s, [] {});
    state.setCompact(compact);
    if (height < 0) {
        // Without a bound the widget takes its own preferred height, so the size hint is read only
        // after the flag is set.
        state.setHeightBounded(false);
        state.resize(360, state.sizeHint().height());
    } else {
        state.resize(360, height);
    }
    state.show();
    // isVisible() is false for children of a window that has not been shown, so the checks below
    // must wait for this.
    QVERIFY(QTest::qWaitForWindowExposed(&state));

    auto* column = state.findChild<QWidget*>(u"emptyColumn"_s);
    QVERIFY(column);
    const QMargins margins = column->layout()->contentsMargins();
    QCOMPARE(margins.top(), vertical);
    QCOMPARE(margins.bottom(), vertical);
    QCOMPARE(margins.left(), horizontal);
    QCOMPARE(margins.right(), horizontal);

    auto* icon = state.findChild<QWidget*>(u"emptyIcon"_s);
    // The icon widget is looked up even when the row expects none: it is hidden, not absent, and
    // its size is then left unchecked.
    QCOMPARE(icon->isVisible(), circle > 0);
    if (circle > 0)
        QCOMPARE(icon->size(), QSize(circle, circle));
    QVERIFY(state.findChild<QWidget*>(u"emptyTitle"_s)->isVisible());
    QCOMPARE(state.findChild<QWidget*>(u"emptyDescription"_s)->isVisible(), description);
    auto* button = state.findChild<ErpButton*>(u"emptyActionButton"_s);
    QVERIFY(button->isVisible());
    QCOMPARE(button->minimumHeight(), buttonHeight);
    // No icon was passed to setAction(), so this pins the default one.
    QCOMPARE(button->iconName(), u"add"_s);
    // Nothing is cut off: what does not fit can be scrolled to.
    QVERIFY(button->mapTo(column, QPoint(0, button->height())).y() <= column->height());
}

void TestErpEmptyState::noButtonWithoutAnAction() {
    ErpEmptyState state(u"暂无待盘点任务"_s, u"task"_s);
    // A label with an empty callback must not produce a button that does nothing when clicked.
    state.setAction(u"重试"_s, {});
    state.resize(360, 500);
    state.show();
    QVERIFY(QTest::qWaitForWindowExposed(&state));
    QVERIFY(!state.findChild<QWidget*>(u"emptyActionButton"_s)->isVisible());
    QVERIFY(!state.findChild<QWidget*>(u"emptyDescription"_s)->isVisible());
}

void TestErpEmptyState::theButtonRunsTheAction() {
    int runs = 0;
    ErpEmptyState state(u"无法获取任务"_s, u"cloud_off"_s);
    state.setAction(u"重试"_s, [&] { ++runs; });
    // At 150 the layout uses its compact button, so the click is tried in a tight size as well.
    state.resize(360, 150);
    state.show();
    QVERIFY(QTest::qWaitForWindowExposed(&state));
    auto* button = state.findChild<ErpButton*>(u"emptyActionButton"_s);
    QCOMPARE(button->accessibleName(), u"重试"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(runs, 1);
}

TALLYPORT_TEST(TestErpEmptyState)
#include "test_erp_empty_state.moc"

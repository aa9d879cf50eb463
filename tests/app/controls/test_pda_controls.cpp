/*
 * Exercises the warehouse controls with simulated clicks and checks them through their getters and
 * callbacks. The one-time setup installs the light theme and turns animations off for the whole
 * run. Each test builds its controls locally, so no widget passes from one test to the next.
 * Callbacks write to local counters or lists, which show what a tap reported and that a blocked
 * tap reported nothing.
 */
#include "controls/pda_empty_state.h"
#include "controls/pda_filter_bar.h"
#include "controls/pda_primary_button.h"
#include "controls/pda_secondary_button.h"
#include "screens/stocktake/big_action_button.h"
#include "test_registry.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/choice_chip.h"
#include "toolkit/circular_progress.h"
#include "toolkit/elided_label.h"
#include "toolkit/navigator.h"
#include "toolkit/page.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The stateless controls of the warehouse screens: they report taps and
// show what they are given, and keep nothing of their own.
class TestPdaControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void tappingAnyChipReportsItsValueAndKeepsNoSelection();
    void emptyStateShowsAButtonOnlyWithLabelAndAction();
    void emptyStateKeepsTheTerminalLook();
    void primaryButtonCannotBePressedWithoutActionOrWhileBusy();
    void aBusyButtonShowsTheRingWhereItsIconStands_data();
    void aBusyButtonShowsTheRingWhereItsIconStands();
};

// QtTest runs this once before the first test. With animations off, the tests can check visibility
// right after a state change instead of waiting for a transition to end.
void TestPdaControls::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
}

void TestPdaControls::tappingAnyChipReportsItsValueAndKeepsNoSelection() {
    // Declared before the bar because the bar's callback holds a reference to it; locals are
    // destroyed in reverse order, so the list outlives the bar.
    QStringList chosen;
    PdaFilterBar bar({{u"待拣货"_s, u"pending"_s}, {u"拣货中"_s, u"picking"_s}, {u"全部"_s, u"all"_s}},
                     u"pending"_s, [&](const QString& value) { chosen << value; });
    bar.resize(360, 56);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const auto chips = bar.chips();
    QCOMPARE(chips.size(), 3);
    QCOMPARE(chips[0]->text(), u"待拣货"_s);
    QCOMPARE(chips[2]->accessibleName(), u"全部"_s);
    QVERIFY(chips[0]->isSelected());

    // The first tap hits the chip that is already selected and must still be reported, so two taps
    // give two entries.
    QTest::mouseClick(chips[0], Qt::LeftButton);
    QTest::mouseClick(chips[2], Qt::LeftButton);
    QCOMPARE(chosen, (QStringList{u"pending"_s, u"all"_s}));
    // Until the owner says otherwise the selection stays where it was.
    QVERIFY(chips[0]->isSelected());
    QVERIFY(!chips[2]->isSelected());
    // Only this call moves the selection. It takes the chip's value, not its label, and clears the
    // chip selected before.
    bar.setCurrent(u"all"_s);
    QVERIFY(!chips[0]->isSelected());
    QVERIFY(chips[2]->isSelected());
}

void TestPdaControls::emptyStateShowsAButtonOnlyWithLabelAndAction() {
    // The empty braces are an empty callback: a label alone gives no button, so actionButton() is
    // null.
    const PdaEmptyState labelOnly(u"暂无拣货任务"_s, u"inbox"_s, u"刷新"_s, {});
    QVERIFY(!labelOnly.actionButton());
    int reloads = 0;
    PdaEmptyState retry(u"网络连接失败"_s, u"wifi_off"_s, u"重试"_s, [&] { ++reloads; });
    QVERIFY(retry.actionButton());
    // The caller's icon name, wifi_off, belongs to the state itself; the button brings its own
    // refresh icon.
    QCOMPARE(retry.actionButton()->iconName(), u"refresh"_s);
    QCOMPARE(retry.actionButton()->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QTest::mouseClick(retry.actionButton(), Qt::LeftButton);
    QCOMPARE(reloads, 1);
}

// The kit's empty state in its plain look: a big grey glyph without a circle
// and the message in the terminal's muted 16 pt, also once it stands on a page
// (moving into a window polishes it again, which must not bring back the
// kit's title font and colour).
void TestPdaControls::emptyStateKeepsTheTerminalLook() {
    Navigator navigator;
    navigator.resize(360, 640);
    auto owned = std::make_unique<Page>();
    Page* page = owned.get();
    navigator.setRoot(std::move(owned));
    auto* state = new PdaEmptyState(u"暂无拣货任务"_s, u"inbox"_s, u"刷新"_s, [] {});
    page->setBody(state);
    navigator.show();
    // The look is read only after the window is exposed, when the state has been polished inside
    // the navigator.
    QVERIFY(QTest::qWaitForWindowExposed(&navigator));
    auto* icon = state->findChild<QWidget*>(u"emptyIcon"_s);
    QVERIFY(icon->isVisible());
    QCOMPARE(icon->size(), QSize(64, 64));
    const QWidget* message = state->messageLabel();
    QCOMPARE(message->font().pointSizeF(), 16.0);
    QCOMPARE(message->font().weight(), QFont::Normal);
    QCOMPARE(message->palette().color(QPalette::WindowText), QColor::fromRgba(0xFF757575));
}

// The enabled state follows from two conditions, an action being set and the button not being
// busy. Leaving the busy state enables the button again without a second setAction().
void TestPdaControls::primaryButtonCannotBePressedWithoutActionOrWhileBusy() {
    int presses = 0;
    PdaPrimaryButton button(u"完成入库"_s, {}, u"check_circle"_s);
    QVERIFY(!button.isEnabled());
    button.setAction([&] { ++presses; });
    QVERIFY(button.isEnabled());
    button.setBusy(true);
    QVERIFY(!button.isEnabled());
    QCOMPARE(button.label(), u"完成入库"_s);
    QCOMPARE(button.text(), u"完成入库"_s);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(presses, 0);
    button.setBusy(false);
    // The count reaches exactly 1 here, which also shows that the click made while busy was
    // dropped and not kept for later.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(presses, 1);
    QCOMPARE(button.height(), 56);
}

// Every button with a busy state is the kit's button: one ring, standing in
// for the icon wherever the button draws it, and the label stays.
void TestPdaControls::aBusyButtonShowsTheRingWhereItsIconStands_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("primary: the icon before the label") << u"primary"_s;
    QTest::newRow("large action: the icon above the label") << u"large"_s;
}

void TestPdaControls::aBusyButtonShowsTheRingWhereItsIconStands() {
    QFETCH(QString, kind);
    std::unique_ptr<ErpButton> button;
    if (kind == u"primary")
        button = std::make_unique<PdaPrimaryButton>(
            u"完成入库"_s, [] {}, u"check_circle"_s);
    else
        button = std::make_unique<BigActionButton>(u"add"_s, u"新建盘点"_s, QColor::fromRgba(0xFF0E7C6B));
    button->resize(300, button->sizeHint().height());
    button->show();
    QVERIFY(QTest::qWaitForWindowExposed(button.get()));
    // No ring is among the children before the first setBusy(true).
    QVERIFY(!button->findChild<CircularProgress*>());

    button->setBusy(true);
    auto* ring = button->findChild<CircularProgress*>(u"busyIndicator"_s);
    QVERIFY(ring);
    QVERIFY(ring->isVisible());
    QCOMPARE(button->label(), kind == u"primary" ? u"完成入库"_s : u"新建盘点"_s);
    const QPoint centre = ring->geometry().center();
    if (kind == u"primary") {
        // One pixel of slack covers integer rounding. A ring 20 px high at y 18 in a button 56 px
        // high has its centre at (18 + 37) / 2 = 27, while 56 / 2 is 28.
        QVERIFY(qAbs(centre.y() - button->height() / 2) <= 1);
        // The whole ring must lie left of the middle, so at a width of 300 its right edge stays
        // below 150.
        QVERIFY(ring->geometry().right() < button->width() / 2);
    } else {
        QVERIFY(qAbs(centre.x() - button->width() / 2) <= 1);
        QVERIFY(ring->geometry().bottom() < button->height() / 2);
    }

    button->setBusy(false);
    // The ring is hidden, not deleted: the pointer found earlier is still read here, so a button
    // that destroyed its ring at once would break this check.
    QVERIFY(!ring->isVisible());
}

TALLYPORT_TEST(TestPdaControls)
#include "test_pda_controls.moc"

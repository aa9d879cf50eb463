/*
 * Drives the damage-out entry screen through its real widgets, with scans, chip clicks and typed
 * text, against a scripted HTTP service. Each test starts a server, scripts its answers, then
 * builds a fixture that puts the screen on a navigator window. Scans and the history list are
 * answered over HTTP, so the tests wait for the widgets to change before they read them. The
 * server is declared before the fixture and therefore outlives the screen that talks to it.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "controls/pda_empty_state.h"
#include "controls/pda_primary_button.h"
#include "controls/pda_scan_field.h"
#include "screens/damage/adjustment_list_screen.h"
#include "screens/damage/adjustment_list_state.h"
#include "screens/damage/damage_out_screen.h"
#include "toolkit/app_bar.h"
#include "toolkit/async_list_view.h"
#include "toolkit/choice_chip.h"
#include "toolkit/icon_button.h"
#include "toolkit/navigator.h"
#include "toolkit/text_label.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
// One outbound and one inbound row, with a whole and a fractional quantity, so the summary lines
// show both forms: 3 stays "3", while 1.5 becomes "1.50".
constexpr char kAdjusts[] = R"({"data":{"items":[
    {"id":3,"adjust_no":"BS20250307-0001","adjust_type":"damage","status":"confirmed","total_qty":3,"total_amount":12.5},
    {"id":2,"adjust_no":"QT20250306-0001","adjust_type":"gift","status":"draft","total_qty":1.5,"total_amount":0}],
    "total":2}})";

// The entry screen on a handheld-sized stack, over a service that knows one code.
struct DamageScreenFixture : ScreenScopeFixture {
    explicit DamageScreenFixture(const QString& baseUrl)
        : ScreenScopeFixture(baseUrl) {
        auto page = std::make_unique<DamageOutScreen>(scope);
        // Taken before the move: the navigator owns the page from then on and this pointer only
        // borrows it.
        screen = page.get();
        navigator.setRoot(std::move(page));
        navigator.resize(360, 640);
        navigator.show();
        if (!QTest::qWaitForWindowExposed(&navigator))
            qWarning("the damage-out screen was not exposed");
    }

    // Searched afresh on each call, so a wait on the size sees cards come and go. Keep no card
    // pointer across a removal.
    QList<QWidget*> cards() const { return screen->findChildren<QWidget*>(u"damageLineCard"_s); }
    // A null widget counts as not visible, so a check that something is hidden means little unless
    // the same lookup was also seen visible.
    bool visible(const QWidget* widget) const { return widget && widget->isVisibleTo(&navigator); }
    ChoiceChip* chip(const QString& code) const {
        return screen->findChild<ChoiceChip*>(u"typeChip_"_s + code);
    }

    // A member of the derived struct, so the window and its pages are destroyed before the base's
    // scope and stores that they use.
    Navigator navigator;
    DamageOutScreen* screen = nullptr;
};

// The lookup is scripted by method and path alone: whichever barcode is submitted, the answer is
// product 1.
void scriptService(ScriptedHttpServer& server) {
    server.script("POST", "/api/products/by-code",
                  ScriptedAnswer::json(200, R"({"data":{"matched":true,"product":{"id":1,"name":"可乐",)"
                                            R"("spec":"500ml","unit":"瓶","cost_price":2.5}}})"));
    server.script("GET", "/api/pda/adjusts", ScriptedAnswer::json(200, kAdjusts));
}
} // namespace

class TestDamageOutScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scannedLinesAreCardsAndTheButtonCountsThem();
    void inboundTypesHideTheReasonAndKeepItsText();
    void historyListsTheRecentAdjustments();
};

void TestDamageOutScreen::scannedLinesAreCardsAndTheButtonCountsThem() {
    ScriptedHttpServer server;
    scriptService(server);
    DamageScreenFixture f(server.url(u"/api"_s));
    auto* empty = f.screen->findChild<PdaEmptyState*>(u"noLines"_s);
    QVERIFY(f.visible(empty));
    QCOMPARE(f.screen->submitButton().label(), u"确认提交"_s);
    QVERIFY(!f.screen->submitButton().isEnabled());

    f.screen->scanField().submit(u"6901000000011"_s);
    QVERIFY(QTest::qWaitFor([&] { return f.cards().size() == 1; }));
    QCOMPARE(f.feedback.played, QStringList{u"success"_s});
    QVERIFY(!f.visible(empty));
    QCOMPARE(f.screen->findChild<TextLabel*>(u"scanMessage"_s)->text(), u"已添加 可乐"_s);
    QCOMPARE(f.cards().first()->findChild<TextLabel*>(u"lineQuantity"_s)->text(), u"数量 1 瓶"_s);
    // The number in the label counts lines, not units; the button is enabled only while there is a
    // line to submit.
    QCOMPARE(f.screen->submitButton().label(), u"确认提交（1 项）"_s);
    QVERIFY(f.screen->submitButton().isEnabled());

    // The bin removes the line at once, from the card's own click.
    QTest::mouseClick(f.cards().first()->findChild<IconButton*>(u"removeLineButton"_s), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return f.cards().isEmpty(); }));
    // This is the widget found before the scan, so the screen has to hide and show it again, not
    // rebuild it.
    QVERIFY(f.visible(empty));
    QVERIFY(!f.screen->submitButton().isEnabled());
}

void TestDamageOutScreen::inboundTypesHideTheReasonAndKeepItsText() {
    ScriptedHttpServer server;
    scriptService(server);
    DamageScreenFixture f(server.url(u"/api"_s));
    QVERIFY(f.chip(u"damage"_s)->isSelected());
    QVERIFY(f.visible(&f.screen->reasonField()));
    QCOMPARE(f.screen->reasonField().placeholderText(), u"破损、报废的货品"_s);
    // Typed as key events, so the text reaches the state through the field's own editing, as a
    // clerk's would.
    QTest::keyClicks(&f.screen->reasonField(), u"box torn"_s);
    QCOMPARE(f.screen->state().reason(), u"box torn"_s);

    QTest::mouseClick(f.chip(u"sample"_s), Qt::LeftButton);
    QVERIFY(f.chip(u"sample"_s)->isSelected());
    QVERIFY(!f.chip(u"damage"_s)->isSelected());
    QVERIFY(!f.visible(&f.screen->reasonField()));
    QCOMPARE(f.screen->findChild<TextLabel*>(u"directionText"_s)->text(), u"此单据将【增加】库存"_s);
    // Hiding the field must not clear the state's text: the switch to another outbound type below
    // expects it back in the field.
    QCOMPARE(f.screen->state().reason(), u"box torn"_s);

    QTest::mouseClick(f.chip(u"other_out"_s), Qt::LeftButton);
    QVERIFY(f.visible(&f.screen->reasonField()));
    QCOMPARE(f.screen->findChild<TextLabel*>(u"reasonLabel"_s)->text(), u"其他出库原因（必填）"_s);
    QCOMPARE(f.screen->reasonField().text(), u"box torn"_s);
}

void TestDamageOutScreen::historyListsTheRecentAdjustments() {
    ScriptedHttpServer server;
    scriptService(server);
    DamageScreenFixture f(server.url(u"/api"_s));
    QTest::mouseClick(f.screen->appBar()->findChild<IconButton*>(u"historyButton"_s), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return f.navigator.depth() == 2; }));
    auto* history = qobject_cast<AdjustmentListScreen*>(f.navigator.top());
    QVERIFY(history);
    // The page is on the stack before its list request is answered, so the rows need a wait of
    // their own.
    QVERIFY(QTest::qWaitFor([&] { return history->list().shown() == AsyncListView::Shown::Rows; }));
    const AdjustmentListState::Adjustments& rows = history->state().adjustments();
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(adjustmentSummaryLine(rows.at(0)), u"报损 · 数量 3 · ¥12.50"_s);
    QCOMPARE(adjustmentSummaryLine(rows.at(1)), u"赠品入库 · 数量 1.50 · ¥0.00"_s);
    QVERIFY(!adjustmentType(rows.at(1).adjustType).outbound);
}

TALLYPORT_TEST(TestDamageOutScreen)
#include "test_damage_out_screen.moc"

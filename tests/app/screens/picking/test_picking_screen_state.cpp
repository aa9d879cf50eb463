/*
 * Checks the picking list's state without its widgets: the age and urgency shown for an order, the
 * query sent for a filter and a warehouse, and the reload after an order has been open. The age is
 * worked out from an order and a given time, so its cases need neither a server nor a real clock.
 * The other tests load from a scripted server and read back the requests it received.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "screens/picking/picking_screen_state.h"
#include "state/current_warehouse.h"
#include "toolkit/page.h"

#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
constexpr auto kPicksPath = "/api/pda/picks";

// The second order has neither id, number nor item count. It has to be listed all the same, with
// "-" and 0 items, and cannot be opened.
const QByteArray kPicks = R"({"data":{"items":[
    {"id":7,"pick_no":"JH-7","status":"pending","item_count":4,"customer_name":"张女士",
     "created_at":"2025-03-07 08:00:00"},
    {"status":"picking"}],"total":2}})";

// The picking list's state over the root's real stores; its order pages are
// trivial ones, and the ids they were made for are kept.
struct PickingFixture : ScreenScopeFixture {
    explicit PickingFixture(const QString& baseUrl)
        : ScreenScopeFixture(baseUrl)
        , state(std::make_unique<PickingScreenState>(scope, host, [this](qint64 id) {
            opened << id;
            return PageFactory([] { return std::make_unique<Page>(); });
        })) {}
    // The state holds a function that writes to opened, and opened would be destroyed before it,
    // being declared later. Dropping the state first keeps that function from outliving its list.
    ~PickingFixture() { state.reset(); }

    std::unique_ptr<PickingScreenState> state;
    QList<qint64> opened;
};

PickSummary pickOf(const QByteArray& json) {
    return PickSummary::fromJson(Json::parse(json.toStdString()));
}
} // namespace

class TestPickingScreenState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ageAndUrgency_data();
    void ageAndUrgency();
    void theFilterAndTheWarehouseGoWithTheRequest();
    void anOpenedOrderReloadsTheListOnceClosed();
};

// An order is urgent when it is pending or picking and more than 60 minutes old. The text gives
// whole minutes below an hour and whole hours from there on; it is empty below one minute and for
// a time that is missing, unreadable or still to come.
void TestPickingScreenState::ageAndUrgency_data() {
    QTest::addColumn<QByteArray>("pick");
    QTest::addColumn<bool>("urgent");
    QTest::addColumn<QString>("text");
    // Now is 2025-03-07 10:00:00.
    QTest::newRow("61 minutes, pending")
        << QByteArray(R"({"status":"pending","created_at":"2025-03-07 08:59:00"})") << true << u"1小时前"_s;
    QTest::newRow("61 minutes, picking, ISO")
        << QByteArray(R"({"status":"picking","created_at":"2025-03-07T08:59:00"})") << true << u"1小时前"_s;
    // The two limits differ: exactly 60 minutes already reads as one hour but is not urgent.
    QTest::newRow("60 minutes: not yet urgent")
        << QByteArray(R"({"status":"pending","created_at":"2025-03-07 09:00:00"})") << false << u"1小时前"_s;
    // Finished work keeps its age but is not urgent, however old it is.
    QTest::newRow("61 minutes, completed")
        << QByteArray(R"({"status":"completed","created_at":"2025-03-07 08:59:00"})") << false
        << u"1小时前"_s;
    QTest::newRow("59 minutes 59 seconds")
        << QByteArray(R"({"status":"pending","created_at":"2025-03-07 09:00:01"})") << false << u"59分钟前"_s;
    // From 07:01 to 10:00 is 179 minutes, shown as 2 hours and not rounded to 3.
    QTest::newRow("hours cut toward zero")
        << QByteArray(R"({"status":"pending","created_at":"2025-03-07 07:01:00"})") << true << u"2小时前"_s;
    QTest::newRow("under a minute") << QByteArray(
                                           R"({"status":"pending","created_at":"2025-03-07 09:59:30"})")
                                    << false << QString();
    QTest::newRow("in the future") << QByteArray(R"({"status":"pending","created_at":"2025-03-07 12:00:00"})")
                                   << false << QString();
    QTest::newRow("unreadable") << QByteArray(R"({"status":"pending","created_at":"昨天"})") << false
                                << QString();
    QTest::newRow("absent") << QByteArray(R"({"status":"pending"})") << false << QString();
}

void TestPickingScreenState::ageAndUrgency() {
    QFETCH(QByteArray, pick);
    QFETCH(bool, urgent);
    QFETCH(QString, text);
    const PickAge age = pickAge(pickOf(pick), QDateTime(QDate(2025, 3, 7), QTime(10, 0)));
    QCOMPARE(age.urgent, urgent);
    QCOMPARE(age.text, text);
}

void TestPickingScreenState::theFilterAndTheWarehouseGoWithTheRequest() {
    ScriptedHttpServer server;
    server.script("GET", kPicksPath, ScriptedAnswer::json(200, kPicks));
    PickingFixture f(server.url(u"/api"_s));
    QCOMPARE(f.state->tab(), PickingScreenState::Tab::pending);

    awaitTask(f.state->load());
    const auto& picks = f.state->picks();
    QCOMPARE(picks.rowCount(), 2);
    QCOMPARE(picks.at(0).id, 7);
    QCOMPARE(picks.at(0).pickNo, u"JH-7"_s);
    QCOMPARE(pickItemsText(picks.at(0)), u"4 项"_s);
    QCOMPARE(picks.at(0).customerName, u"张女士"_s);
    QCOMPARE(picks.at(1).pickNo, u"-"_s);
    QCOMPARE(pickItemsText(picks.at(1)), u"0 项"_s);
    // A fixed clock makes the age certain: from 08:00 to 09:30 is 90 minutes, which is one whole
    // hour and past the limit.
    f.state->setClock([] { return QDateTime(QDate(2025, 3, 7), QTime(9, 30)); });
    QCOMPARE(f.state->ageOf(picks.at(0)).text, u"1小时前"_s);
    QVERIFY(f.state->ageOf(picks.at(0)).urgent);

    // Every warehouse without a current one; "全部" leaves the status out.
    awaitTask(f.state->setTab(PickingScreenState::Tab::all));
    // Choosing a warehouse sends no list request of its own; the next load picks it up. That is
    // why three requests are counted below, one for each filter.
    QVERIFY(awaitTask(f.stores->currentWarehouse().choose(Warehouse{3, u"总仓"_s, {}})));
    awaitTask(f.state->setTab(PickingScreenState::Tab::picking));
    const auto requests = server.requests("GET", kPicksPath);
    QCOMPARE(requests.size(), 3);
    // With at most one parameter the whole target can be compared. With two, each is looked for by
    // itself, so their order does not matter.
    QCOMPARE(requests[0].target, QByteArray("/api/pda/picks?status=pending"));
    QCOMPARE(requests[1].target, QByteArray("/api/pda/picks"));
    QVERIFY2(requests[2].target.contains("status=picking"), requests[2].target.constData());
    QVERIFY2(requests[2].target.contains("warehouse_id=3"), requests[2].target.constData());

    // A failed load says why in place.
    server.script("GET", kPicksPath, ScriptedAnswer::json(500, "{}"));
    awaitTask(f.state->load());
    // The error is kept with the list, where the page can show it in place of the rows.
    QVERIFY(f.state->picks().error().has_value());
}

void TestPickingScreenState::anOpenedOrderReloadsTheListOnceClosed() {
    ScriptedHttpServer server;
    server.script("GET", kPicksPath, ScriptedAnswer::json(200, kPicks));
    PickingFixture f(server.url(u"/api"_s));
    awaitTask(f.state->load());

    awaitTask(f.state->openPick(f.state->picks().at(1).id)); // no id: opens nothing
    QVERIFY(f.opened.isEmpty());
    QCOMPARE(server.requestCount("GET", kPicksPath), 1);

    // The task covers the order's whole visit: it opens the page, waits until it is closed and
    // reloads the list, so the second request is there as soon as the task ends.
    awaitTask(f.state->openPick(7));
    QCOMPARE(f.opened, QList<qint64>{7});
    QCOMPARE(f.host.pagesOpened, 1);
    QCOMPARE(server.requestCount("GET", kPicksPath), 2);
}

TALLYPORT_TEST(TestPickingScreenState)
#include "test_picking_screen_state.moc"

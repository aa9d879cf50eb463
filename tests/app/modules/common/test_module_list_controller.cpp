/*
 * Runs a ModuleListController over a small row type against a scripted server and checks paging,
 * delayed searches, answers that overtake each other and failures. In most tests threePages()
 * builds the rows from the request's own query, so a name such as "milkp3r29" tells which search,
 * page and row was answered. targets() lists what was asked, in order, so a test can compare both
 * the rows shown and the exact requests behind them.
 */
#include "await_task.h"
#include "scripted_http_server.h"
#include "test_registry.h"

#include "api/api_client.h"
#include "modules/common/module_list_controller.h"
#include "util/json_num.h"

#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
constexpr auto kListPath = "/api/things";

// Keeps the position the controller hands to the parser, so the tests can see how rows are
// numbered.
struct Thing {
    QString name;
    int position = 0;
};

using Things = ModuleListController<Thing>;

// The position counts within one page and starts again at 0 on the next: the first row of page 2
// is item 30 of the list but has position 0.
Thing thingOf(const Json& row, int position) {
    return {jsonText(jsonAt(row, "name")), position};
}

// A page of 30 rows named after the search, the page and the row, with
// `lastPage` as the answer's paging.
QByteArray thingsPage(int page, int lastPage, const QString& search = {}) {
    Json rows = Json::array();
    // Uses the controller's own page size, so that each page is full; the tests expect it to be
    // 30.
    for (int i = 0; i < ModuleListControllerBase::kPerPage; ++i)
        rows.push_back({{"name", u"%1p%2r%3"_s.arg(search).arg(page).arg(i).toStdString()}});
    return QByteArray::fromStdString(
        Json{{"data", rows}, {"meta", {{"current_page", page}, {"last_page", lastPage}}}}.dump());
}

// Answers every page of a list of three pages, each named after its search;
// the search "slow" answers late.
ScriptedAnswer threePages(const testsupport::RecordedRequest& request) {
    // The target holds path and query. A request without a search gives an empty string, and its
    // rows are then named like "p2r0".
    const QUrlQuery query(QUrl(QString::fromUtf8(request.target)).query());
    const QString search = query.queryItemValue(u"search"_s);
    ScriptedAnswer answer =
        ScriptedAnswer::json(200, thingsPage(query.queryItemValue(u"page"_s).toInt(), 3, search));
    return search == u"slow"_s ? answer.after(std::chrono::milliseconds(300)) : answer;
}

// Keeps the query of each request, so comparisons cover the parameters and their order as well as
// the path.
QStringList targets(const ScriptedHttpServer& server) {
    QStringList out;
    for (const auto& request : server.requests())
        out << QString::fromUtf8(request.target);
    return out;
}

// api is declared before things because things is built from it; members are built in the order of
// their declaration.
struct ControllerFixture {
    explicit ControllerFixture(ScriptedHttpServer& server)
        : api(server.url(u"/api"_s))
        , things(api, u"/things"_s, &thingOf) {
        // Retries, where the client makes them, then cost next to no time.
        api.setRetryBaseDelay(std::chrono::milliseconds(1));
    }

    ErpApiClient api;
    Things things;
};
} // namespace

class TestModuleListController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pagesAskTheSearchOfTheirList();
    void answersWithoutPagingAreOnePage_data();
    void answersWithoutPagingAreOnePage();
    void typingSearchesOnceAfterThePause();
    void onlyTheNewestSearchShows();
    void aFailedNextPageFailsTheListUntilARefresh();
};

void TestModuleListController::pagesAskTheSearchOfTheirList() {
    ScriptedHttpServer server;
    server.setHandler(&threePages);
    ControllerFixture f(server);
    awaitTask(f.things.refresh());
    QCOMPARE(f.things.page(), 1);
    QCOMPARE(f.things.lastPage(), 3);
    QCOMPARE(f.things.items().size(), size_t(30));
    QCOMPARE(f.things.items().at(7).position, 7);

    // A second ask while the next page is on its way adds nothing.
    auto more = f.things.loadMore();
    awaitTask(f.things.loadMore());
    awaitTask(std::move(more));
    // 30 rows of page 1 and 30 of page 2; had the second call also loaded a page, there would be
    // 90.
    QCOMPARE(f.things.items().size(), size_t(60));
    QCOMPARE(f.things.items().at(30).name, u"p2r0"_s);
    QCOMPARE(f.things.items().at(30).position, 0);

    // The spaces around the text are cut before it is kept and sent, so the request says
    // search=milk.
    awaitTask(f.things.searchNow(u"  milk "_s));
    QVERIFY(f.things.hasFilter());
    QCOMPARE(f.things.searchText(), u"milk"_s);
    // A search typed meanwhile does not change what the next page asks.
    f.things.search(u"other"_s);
    // Drops the search for "other" before its pause is over: no request for it appears in the list
    // below. Loading further pages still works afterwards.
    f.things.dispose();
    awaitTask(f.things.loadMore());
    awaitTask(f.things.loadMore());
    awaitTask(f.things.loadMore()); // after the last page: nothing
    QCOMPARE(targets(server), (QStringList{
                                  u"/api/things?page=1&per_page=30"_s,
                                  u"/api/things?page=2&per_page=30"_s,
                                  u"/api/things?page=1&per_page=30&search=milk"_s,
                                  u"/api/things?page=2&per_page=30&search=milk"_s,
                                  u"/api/things?page=3&per_page=30&search=milk"_s,
                              }));
    QCOMPARE(f.things.items().back().name, u"milkp3r29"_s);
    QVERIFY(!f.things.isSearchPending());

    // Starts again from page 1 without a search, and its 30 rows replace the 90 loaded for "milk".
    awaitTask(f.things.clearFilters());
    QVERIFY(!f.things.hasFilter());
    QCOMPARE(targets(server).last(), u"/api/things?page=1&per_page=30"_s);
    QCOMPARE(f.things.items().size(), size_t(30));
}

void TestModuleListController::answersWithoutPagingAreOnePage_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("bare rows") << QByteArray(R"({"data":[{"name":"a"},{"name":"b"}]})");
    QTest::newRow("a bare array") << QByteArray(R"([{"name":"a"},{"name":"b"}])");
    // Zeros are not taken at their word: page 0 of 0 is read as page 1 of 1, the same as an answer
    // without paging.
    QTest::newRow("paging of zeros") << QByteArray(
        R"({"data":[{"name":"a"},{"name":"b"}],"meta":{"current_page":0,"last_page":0}})");
}

void TestModuleListController::answersWithoutPagingAreOnePage() {
    QFETCH(QByteArray, answer);
    ScriptedHttpServer server;
    // Scripted by path alone; the page and per_page parameters play no part in finding the answer.
    server.script("GET", kListPath, ScriptedAnswer::json(200, answer));
    ControllerFixture f(server);
    awaitTask(f.things.refresh());
    QCOMPARE(f.things.items().size(), size_t(2));
    QCOMPARE(f.things.page(), 1);
    QCOMPARE(f.things.lastPage(), 1);
    // Page 1 is already the last page, so this sends nothing and the request count stays at 1.
    awaitTask(f.things.loadMore());
    QCOMPARE(server.requestCount(), 1);
}

void TestModuleListController::typingSearchesOnceAfterThePause() {
    ScriptedHttpServer server;
    server.setHandler(&threePages);
    ControllerFixture f(server);
    // The three texts come without a return to the event loop, so each restarts the pause before
    // it can end. Only the last one is sent, as "abc" without its space.
    for (const QString& typed : {u"a"_s, u"ab"_s, u"abc "_s})
        f.things.search(typed);
    QVERIFY(f.things.isSearchPending());
    QCOMPARE(server.requestCount(), 0);
    QVERIFY(server.waitForRequests(1));
    // A request that has reached the server is not yet answered; the list settles only when
    // loading ends.
    QTRY_VERIFY(!f.things.loading());
    QVERIFY(!f.things.isSearchPending());
    QCOMPARE(targets(server), QStringList{u"/api/things?page=1&per_page=30&search=abc"_s});

    // Enter sends at once and drops the search still waiting.
    f.things.search(u"abcd"_s);
    awaitTask(f.things.searchNow(u"abcd"_s));
    QVERIFY(!f.things.isSearchPending());
    // One request for "abc" and one for "abcd".
    QCOMPARE(targets(server).size(), 2);
    QCOMPARE(targets(server).last(), u"/api/things?page=1&per_page=30&search=abcd"_s);

    // Spaces alone are no search.
    f.things.search(u"   "_s);
    // The filter is gone as soon as the text is typed, while the request without a search still
    // waits for its pause.
    QVERIFY(!f.things.hasFilter());
    QVERIFY(server.waitForRequests(3));
    QCOMPARE(targets(server).last(), u"/api/things?page=1&per_page=30"_s);
    // Lets the last answer arrive before the fixture and the server go away.
    QTRY_VERIFY(!f.things.loading());
}

void TestModuleListController::onlyTheNewestSearchShows() {
    ScriptedHttpServer server;
    server.setHandler(&threePages);
    ControllerFixture f(server);
    // The older search answers last; its rows must not replace the newer's.
    auto older = f.things.searchNow(u"slow"_s);
    awaitTask(f.things.searchNow(u"fast"_s));
    QCOMPARE(f.things.items().front().name, u"fastp1r0"_s);
    awaitTask(std::move(older));
    // Both searches were really sent, so the rows of "slow" did arrive and were dropped, not
    // merely never asked for.
    QCOMPARE(server.requestCount(), 2);
    QCOMPARE(f.things.items().front().name, u"fastp1r0"_s);
    QCOMPARE(f.things.searchText(), u"fast"_s);
    // And its next page goes on with the newer search.
    awaitTask(f.things.loadMore());
    QCOMPARE(targets(server).last(), u"/api/things?page=2&per_page=30&search=fast"_s);
}

void TestModuleListController::aFailedNextPageFailsTheListUntilARefresh() {
    ScriptedHttpServer server;
    // Each request takes the next answer: the first refresh, the failing next page, the refresh
    // that recovers, and the refresh that fails. The pages say there are two, so loadMore() has
    // something to ask for.
    server.script("GET", kListPath,
                  {ScriptedAnswer::json(200, thingsPage(1, 2)),
                   ScriptedAnswer::json(403, R"({"message":"无权查看这些记录"})"),
                   ScriptedAnswer::json(200, thingsPage(1, 2)),
                   ScriptedAnswer::json(500, R"({"message":"boom"})")});
    ControllerFixture f(server);
    awaitTask(f.things.refresh());
    awaitTask(f.things.loadMore());
    QCOMPARE(f.things.error(), std::optional(u"无权查看这些记录"_s));
    // The rows of page 1 stay on show beside the error.
    QCOMPARE(f.things.items().size(), size_t(30));
    // Only a refresh goes on, from page 1.
    awaitTask(f.things.loadMore());
    // Page 2 is still unread, but while the error stands loadMore() sends nothing, so the count
    // stays at the refresh and the failed page.
    QCOMPARE(server.requestCount(), 2);
    awaitTask(f.things.refresh());
    QVERIFY(!f.things.error());
    QCOMPARE(targets(server).last(), u"/api/things?page=1&per_page=30"_s);

    // A failed refresh leaves no rows behind.
    awaitTask(f.things.refresh());
    QVERIFY(f.things.error());
    QVERIFY(f.things.items().empty());
}

TALLYPORT_GUILESS_TEST(TestModuleListController)
#include "test_module_list_controller.moc"

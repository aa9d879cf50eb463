// The paged list model against a scripted service, and the view that shows it.
#include "await_task.h"
#include "scripted_http_server.h"
#include "test_registry.h"

#include "api/api_client.h"
#include "components/data_display.h"
#include "components/feedback.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/async_list_view.h"
#include "toolkit/elided_label.h"
#include "toolkit/paged_list_model.h"
#include "toolkit/pull_to_refresh.h"
#include "util/json_num.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QUrlQuery>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::awaitTask;
using testsupport::RecordedRequest;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
using Names = PagedListModel<QString>;

// The scroll test relies on this number: 20 rows of 40 pixels must be taller than the 400 pixel
// view.
constexpr int kPerPage = 20;

// Page `page` of a list of `lastPage` pages of names "行 p-i".
QByteArray pageOf(int page, int lastPage) {
    Json rows = Json::array();
    // Both numbers start at one, so the first row of page 2 is "行 2-1", which the model holds at
    // index 20.
    for (int i = 1; i <= kPerPage; ++i)
        rows.push_back({{"name", QStringLiteral("行 %1-%2").arg(page).arg(i).toStdString()}});
    return QByteArray::fromStdString(
        Json{{"data", rows},
             {"meta", {{"current_page", page}, {"last_page", lastPage}, {"total", kPerPage * lastPage}}}}
            .dump());
}

// A request without a page number yields 0 from toInt and counts as page 1, which matches
// fetchNames leaving the parameter out for the first page.
int pageAsked(const RecordedRequest& request) {
    const QString target = QString::fromUtf8(request.target);
    const int page = QUrlQuery(target.section(u'?', 1)).queryItemValue(u"page"_s).toInt();
    return page > 0 ? page : 1;
}

// A service of `lastPage` pages; page `failing` answers 404 the first time.
void servePages(ScriptedHttpServer& server, int lastPage, int failing = 0) {
    // Held by shared pointer so that copies of the handler share one flag. The first request for
    // the failing page turns it on and gets the 404; later ones get rows. With the default of 0 no
    // page fails, because pageAsked never gives less than 1.
    auto failed = std::make_shared<std::atomic<bool>>(false);
    server.setHandler([lastPage, failing, failed](const RecordedRequest& request) {
        const int page = pageAsked(request);
        if (page == failing && !failed->exchange(true))
            return ScriptedAnswer::json(404, "{}");
        return ScriptedAnswer::json(200, pageOf(page, lastPage));
    });
}

// Counts by page number, so a test can tell a page fetched twice from two different pages, which
// the plain request count cannot.
int requestsFor(const ScriptedHttpServer& server, int page) {
    int count = 0;
    for (const RecordedRequest& request : server.requests("GET", "/api/names"))
        count += pageAsked(request) == page;
    return count;
}

// The client pointer is used once the coroutine runs, so the client must outlive the task. The
// answer keeps its failure or becomes a page of names, which is all the model sees of the service.
QCoro::Task<ApiResult<ListPage<QString>>> fetchNames(ErpApiClient* client, int page) {
    QList<QPair<QString, QString>> query;
    if (page > 1)
        query.append({u"page"_s, QString::number(page)});
    const ApiResult<Json> answer = co_await client->get(u"/names"_s, query);
    co_return answer.map([](const Json& body) {
        return readListPage(body, [](const Json& row) { return jsonText(jsonAt(row, "name")); });
    });
}

// Rows 40 pixels tall, drawn by Qt's own delegate.
class FixedRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A fixed height makes the scroll range predictable whatever font the machine has; the width
    // stays the delegate's own.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 40};
    }
};

// A client of the scripted server and a model of its names.
struct Fixture {
    // The second function gives a row's text: the name "行 1-2" is shown as "名称 行 1-2", so a test
    // can tell the stored item from its display.
    Fixture()
        : client(server.url(u"/api"_s))
        , model([client = &client](int page) { return fetchNames(client, page); },
                [](const QString& name) { return u"名称 "_s + name; }) {}

    // The view refers to the fixture's model, so it has to be destroyed before the fixture; tests
    // declare it afterwards for that reason.
    std::unique_ptr<AsyncListView> view(QSize size = {360, 400}) {
        auto list = std::make_unique<AsyncListView>(model);
        list->setDelegate(new FixedRows);
        list->setEmptyState(u"暂无数据"_s, u"inbox"_s, u"换个条件试试"_s);
        list->setErrorState(u"无法加载"_s, u"cloud_off"_s);
        list->resize(size);
        list->show();
        // Only warns, because QVERIFY leaves with a bare return, which a function with a result
        // cannot do.
        if (!QTest::qWaitForWindowExposed(list.get()))
            qWarning("the list was not exposed");
        return list;
    }

    // The order matters: the client is built from the server's address and the model's fetch
    // function holds a pointer to the client. Destruction runs the other way, so the model goes
    // first.
    ScriptedHttpServer server;
    ErpApiClient client;
    Names model;
};

// A missing widget counts as not visible. A widget inside a hidden parent does too, even if it was
// never hidden itself.
bool visible(QWidget* widget) {
    return widget && widget->isVisibleTo(widget->window());
}
} // namespace

class TestAsyncList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // The model.
    void theFirstPageArrivesAndTheNextOnesOnceEach();
    void aFailedLoadSaysWhyAndRetries();
    void anEmptyListIsNotAFailure();
    void onlyTheNewestAnswerCounts();
    void aFailedNextPageKeepsTheRows();
    void rowsSayTheirText();
    // The view.
    void theViewShowsEachState_data();
    void theViewShowsEachState();
    void retryAndPullLoadAgain();
    void statesOfTheScreensOwnLookKeepTheirAction();
    void theNextPageLoadsOnceTheEndIsInView();
    void tappedRowsAreReported();
};

// The theme is installed before a widget is made, and animations are off so that checks made right
// after a state change do not meet a transition.
void TestAsyncList::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
}

void TestAsyncList::theFirstPageArrivesAndTheNextOnesOnceEach() {
    Fixture f;
    servePages(f.server, 3);
    // A new model counts as loading before anything was asked for, which is why the view starts
    // with its skeleton.
    QVERIFY(f.model.loading());
    QVERIFY(!f.model.canLoadMore());
    // Before a first page there is no next one.
    awaitTask(f.model.loadMore());
    QCOMPARE(f.server.requestCount(), 0);

    awaitTask(f.model.refresh());
    QVERIFY(!f.model.loading());
    QCOMPARE(f.model.rowCount(), kPerPage);
    QCOMPARE(f.model.at(0), u"行 1-1"_s);
    QCOMPARE(f.model.paging().lastPage, 3);
    QCOMPARE(f.model.paging().total, qint64(3 * kPerPage));
    QVERIFY(f.model.canLoadMore());

    // Asked twice while on its way: one request.
    auto first = f.model.loadMore();
    QVERIFY(f.model.loadingMore());
    QVERIFY(!f.model.canLoadMore());
    // This call finishes while the first is still on its way. Both are awaited before counting, so
    // a second request for page 2 would show up.
    awaitTask(f.model.loadMore());
    awaitTask(std::move(first));
    QCOMPARE(requestsFor(f.server, 2), 1);
    QCOMPARE(f.model.rowCount(), 2 * kPerPage);
    QCOMPARE(f.model.at(kPerPage), u"行 2-1"_s);

    awaitTask(f.model.loadMore());
    QCOMPARE(f.model.rowCount(), 3 * kPerPage);
    // After the last page nothing more is asked for.
    QVERIFY(!f.model.canLoadMore());
    awaitTask(f.model.loadMore());
    // One request each for pages 1, 2 and 3; the calls before the first page and after the last
    // added none.
    QCOMPARE(f.server.requestCount(), 3);
}

void TestAsyncList::aFailedLoadSaysWhyAndRetries() {
    Fixture f;
    // The list is answered in turn: the first refresh gets the 422, the second the rows.
    f.server.script("GET", "/api/names",
                    {ScriptedAnswer::json(422, R"({"message":"校验失败","errors":{"status":["状态不对"]}})"),
                     ScriptedAnswer::json(200, pageOf(1, 1))});
    awaitTask(f.model.refresh());
    QVERIFY(!f.model.loading());
    // The failure's display text: the first field message.
    QCOMPARE(f.model.error().value_or(QString()), u"状态不对"_s);
    QCOMPARE(f.model.rowCount(), 0);

    // Attached after the failed load, so it counts only the changes of the second refresh, which
    // must report at least two.
    QSignalSpy changes(&f.model, &PagedListModelBase::stateChanged);
    awaitTask(f.model.refresh());
    QVERIFY(!f.model.error());
    QCOMPARE(f.model.rowCount(), kPerPage);
    QVERIFY(changes.size() >= 2);

    // A failed refresh keeps the rows it could not replace.
    f.server.script("GET", "/api/names", ScriptedAnswer::json(404, "{}"));
    awaitTask(f.model.refresh());
    QCOMPARE(f.model.error().value_or(QString()), u"数据不存在或已被删除"_s);
    QCOMPARE(f.model.rowCount(), kPerPage);
}

void TestAsyncList::anEmptyListIsNotAFailure() {
    Fixture f;
    // The body has no "meta" block, so this also covers a list that comes without paging numbers.
    f.server.script("GET", "/api/names", ScriptedAnswer::json(200, R"({"data":[]})"));
    awaitTask(f.model.refresh());
    QVERIFY(!f.model.loading());
    QVERIFY(!f.model.error());
    QCOMPARE(f.model.rowCount(), 0);
    QVERIFY(!f.model.canLoadMore());
}

void TestAsyncList::onlyTheNewestAnswerCounts() {
    Fixture f;
    // The older refresh is answered last.
    f.server.script("GET", "/api/names",
                    {ScriptedAnswer::json(200, R"({"data":[{"name":"旧"}]})").after(300ms),
                     ScriptedAnswer::json(200, R"({"data":[{"name":"新"}]})")});
    auto older = f.model.refresh();
    // The older request must reach the server first, or the newer refresh would take the delayed
    // answer and the order would be reversed.
    QVERIFY(f.server.waitForRequests(1));
    awaitTask(f.model.refresh());
    QCOMPARE(f.model.at(0), u"新"_s);
    // The late answer still completes its task, but "旧" must neither replace "新" nor be added to
    // it, so the list stays at one row.
    awaitTask(std::move(older));
    QCOMPARE(f.model.rowCount(), 1);
    QCOMPARE(f.model.at(0), u"新"_s);
    QVERIFY(!f.model.loading());

    // A refresh started while a next page is on its way drops that page.
    f.server.reset();
    // Page 1 is answered at once and page 2 after 300 ms, which leaves room for a whole refresh in
    // between.
    f.server.setHandler([](const RecordedRequest& request) {
        const int page = pageAsked(request);
        const ScriptedAnswer answer = ScriptedAnswer::json(200, pageOf(page, 2));
        return page == 2 ? answer.after(300ms) : answer;
    });
    awaitTask(f.model.refresh());
    auto next = f.model.loadMore();
    QVERIFY(f.server.waitForRequests(2));
    awaitTask(f.model.refresh());
    awaitTask(std::move(next));
    // 20 rows, not 40: the late page was dropped. The model must also be ready to ask for page 2
    // again, not stuck in loadingMore.
    QCOMPARE(f.model.rowCount(), kPerPage);
    QVERIFY(!f.model.loadingMore());
    QVERIFY(f.model.canLoadMore());
}

void TestAsyncList::aFailedNextPageKeepsTheRows() {
    Fixture f;
    // Page 2 fails once: the first loadMore gets the 404, the second gets the rows.
    servePages(f.server, 3, 2);
    awaitTask(f.model.refresh());
    awaitTask(f.model.loadMore());
    QCOMPARE(f.model.rowCount(), kPerPage);
    // The failure of a further page is kept apart from error(), so the rows already loaded stay
    // usable.
    QCOMPARE(f.model.moreError().value_or(QString()), u"数据不存在或已被删除"_s);
    QVERIFY(!f.model.error());
    // Not again by itself, but when asked.
    QVERIFY(!f.model.canLoadMore());
    // canLoadMore() is false here, yet the call still sends a request. It tells the view when to
    // load by itself; it does not block an explicit retry.
    awaitTask(f.model.loadMore());
    QVERIFY(!f.model.moreError());
    QCOMPARE(f.model.rowCount(), 2 * kPerPage);
    QCOMPARE(f.model.at(kPerPage), u"行 2-1"_s);
    QVERIFY(f.model.canLoadMore());
}

void TestAsyncList::rowsSayTheirText() {
    Fixture f;
    servePages(f.server, 1);
    awaitTask(f.model.refresh());
    const QModelIndex second = f.model.index(1);
    QCOMPARE(second.data(Qt::DisplayRole).toString(), u"名称 行 1-2"_s);
    QCOMPARE(second.data(Qt::AccessibleTextRole).toString(), u"名称 行 1-2"_s);
    // Valid rows run from 0 to 19, so 20 gives an invalid index without data.
    QVERIFY(!f.model.index(kPerPage).data().isValid());
}

void TestAsyncList::theViewShowsEachState_data() {
    // Each row holds the answer to send, the object name of the one state widget that should then
    // show, and its description text. An empty text skips the description check.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("text");
    QTest::newRow("rows") << 200 << pageOf(1, 1) << u"listRows"_s << QString();
    QTest::newRow("empty") << 200 << QByteArray(R"({"data":[]})") << u"listEmpty"_s << u"换个条件试试"_s;
    QTest::newRow("error") << 404 << QByteArray("{}") << u"listError"_s << u"数据不存在或已被删除"_s;
}

void TestAsyncList::theViewShowsEachState() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    QFETCH(QString, text);
    Fixture f;
    // The delay keeps the answer away long enough to check that the skeleton still stands while
    // the request is on its way.
    f.server.script("GET", "/api/names", ScriptedAnswer::json(status, body).after(200ms));
    auto view = f.view();
    const QStringList states{u"listSkeleton"_s, u"listRows"_s, u"listEmpty"_s, u"listError"_s};
    // Compares all four states, so it fails both when the named one is hidden and when another
    // shows beside it.
    const auto only = [&view, &states](const QString& name) {
        for (const QString& state : states)
            if (visible(view->findChild<QWidget*>(state)) != (state == name))
                return false;
        return true;
    };

    // Before the first answer: the skeleton alone.
    QVERIFY(only(u"listSkeleton"_s));
    auto loading = f.model.refresh();
    QVERIFY(only(u"listSkeleton"_s));
    awaitTask(std::move(loading));
    QVERIFY(only(shown));
    if (!text.isEmpty()) {
        // Searched inside the shown state, since the empty and the error state use the same object
        // names for their parts.
        auto* description = view->findChild<QWidget*>(shown)->findChild<QLabel*>(u"emptyDescription"_s);
        QCOMPARE(description->text(), text);
        QVERIFY(visible(description));
    }
    auto* retry =
        view->findChild<QWidget*>(u"listError"_s)->findChild<QAbstractButton*>(u"emptyActionButton"_s);
    // The button exists in the error state from the start, so the other two cases check that it is
    // hidden, not that it is missing.
    QCOMPARE(visible(retry), shown == u"listError"_s);
}

void TestAsyncList::retryAndPullLoadAgain() {
    Fixture f;
    f.server.script("GET", "/api/names",
                    {ScriptedAnswer::json(404, "{}"),
                     ScriptedAnswer::json(200, R"({"data":[{"name":"甲"}]})"),
                     ScriptedAnswer::json(200, R"({"data":[{"name":"乙"},{"name":"丙"}]})")});
    auto view = f.view();
    awaitTask(f.model.refresh());
    QCOMPARE(view->shown(), AsyncListView::Shown::Error);

    // "重试" loads again.
    QTest::mouseClick(view->errorState()->findChild<QAbstractButton*>(u"emptyActionButton"_s),
                      Qt::LeftButton);
    // The click starts a load that the test holds no task for, so it polls until the view has
    // changed.
    QTRY_COMPARE(view->shown(), AsyncListView::Shown::Rows);
    QCOMPARE(f.server.requestCount(), 2);
    QCOMPARE(f.model.rowCount(), 1);

    // A pull past the threshold refreshes; the rows stay in view meanwhile.
    QWidget* viewport = view->pullToRefresh()->scrollArea()->viewport();
    // Starts near the top edge, which leaves room below for the drag.
    const QPoint start(viewport->width() / 2, 20);
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    // Four equal steps cover twice the threshold plus 40 pixels, because a drag is read from a
    // series of moves and not from one jump.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(viewport, start + QPoint(0, (2 * PullToRefresh::kThreshold + 40) * step / 4));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(0, 2 * PullToRefresh::kThreshold + 40));
    // Checked straight after the release, before the new rows are in: a refresh by pull must not
    // bring the skeleton back.
    QCOMPARE(view->shown(), AsyncListView::Shown::Rows);
    QTRY_COMPARE(f.model.rowCount(), 2);
    QCOMPARE(f.server.requestCount(), 3);
    QTRY_VERIFY(!view->pullToRefresh()->isRefreshing());
}

void TestAsyncList::statesOfTheScreensOwnLookKeepTheirAction() {
    Fixture f;
    f.server.script("GET", "/api/names",
                    {ScriptedAnswer::json(404, "{}"), ScriptedAnswer::json(200, R"({"data":[]})")});
    auto view = f.view();
    int retries = 0;
    auto* error = new ErpEmptyState(QString(), u"wifi_off"_s);
    // The action only counts. It starts no load, so the request count further down shows whether
    // the view retried on its own as well.
    error->setAction(u"重试"_s, [&retries] { ++retries; });
    QCOMPARE(view->setErrorState(error), error);
    auto* empty = new ErpEmptyState(u"暂无单据"_s, u"inbox"_s);
    QCOMPARE(view->setEmptyState(empty), empty);
    QCOMPARE(view->errorState(), error);
    QCOMPARE(view->emptyState(), empty);
    // Only the states given last stand in the view.
    QCOMPARE(view->findChildren<ErpEmptyState*>().size(), 2);

    // The failure is the state's message, and its button runs the screen's action.
    awaitTask(f.model.refresh());
    QCOMPARE(view->shown(), AsyncListView::Shown::Error);
    QVERIFY(visible(error));
    // The state was made with an empty title, so this text can only have come from the failed
    // load.
    QCOMPARE(error->titleLabel()->text(), u"数据不存在或已被删除"_s);
    QTest::mouseClick(error->findChild<QAbstractButton*>(u"emptyActionButton"_s), Qt::LeftButton);
    QCOMPARE(retries, 1);
    QCOMPARE(f.server.requestCount(), 1);

    // The second scripted answer is an empty list, which takes the view from the error state to
    // the empty one.
    awaitTask(f.model.refresh());
    QCOMPARE(view->shown(), AsyncListView::Shown::Empty);
    QVERIFY(visible(empty));
    QVERIFY(!visible(error));
}

void TestAsyncList::theNextPageLoadsOnceTheEndIsInView() {
    Fixture f;
    servePages(f.server, 3);
    auto view = f.view();
    awaitTask(f.model.refresh());
    QScrollBar* bar = view->pullToRefresh()->scrollArea()->verticalScrollBar();
    // 20 rows of 40 pixels in a 400 pixel view: the end is out of view.
    QTRY_VERIFY(bar->maximum() > 0);
    // Gives a load that was wrongly started a chance to go out before the requests are counted.
    QCoreApplication::processEvents();
    QCOMPARE(requestsFor(f.server, 2), 0);

    // Reaches the end, leaves it by a pixel and returns, so the end comes into view twice while
    // page 2 is still to arrive. Only one request may follow.
    bar->setValue(bar->maximum());
    bar->setValue(bar->maximum() - 1);
    bar->setValue(bar->maximum());
    // Two requests in all: page 1 from the refresh and page 2 from the scrolling.
    QVERIFY(f.server.waitForRequests("GET", "/api/names", 2));
    QTRY_COMPARE(f.model.rowCount(), 2 * kPerPage);
    QCOMPARE(requestsFor(f.server, 2), 1);
    QCOMPARE(requestsFor(f.server, 3), 0);
    // The list grew under the scroll position: it is no longer at the end.
    QTRY_VERIFY(bar->maximum() - bar->value() > 400);
}

void TestAsyncList::tappedRowsAreReported() {
    Fixture f;
    servePages(f.server, 1);
    auto view = f.view();
    awaitTask(f.model.refresh());
    QListView* rows = view->listView();
    QTRY_VERIFY(visible(rows));
    QSignalSpy activated(view.get(), &AsyncListView::rowActivated);
    // The click needs the row's laid-out position, hence the wait for the list to show. Index 2 is
    // the third row, and the signal carries that zero-based number.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(f.model.index(2)).center());
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.first().first().toInt(), 2);

    // Assistive technology reads each row's text.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rows);
    QVERIFY(list);
    QStringList texts;
    // Looks for the text among all children and not at a fixed place, so the order of the
    // accessible children does not matter.
    for (int i = 0; i < list->childCount(); ++i)
        texts << list->child(i)->text(QAccessible::Name);
    QVERIFY2(texts.contains(u"名称 行 1-3"_s), qPrintable(texts.join(u'|')));
}

TALLYPORT_TEST(TestAsyncList)
#include "test_async_list.moc"

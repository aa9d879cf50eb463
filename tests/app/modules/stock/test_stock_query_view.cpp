/*
 * Shows the stock list on a handheld-sized navigator and checks how scrolling, searching, failures
 * and empty answers turn into requests and visible states. A handler or a scripted sequence
 * answers the list's GET, and the recorded requests then tell which pages and search words were
 * asked for, and how often. Loading starts when the page is shown, so the answers are set up
 * before that, and rows and chips are read after the list has reached the awaited state. Scrolling
 * goes through a helper that waits for the layout first.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "components/feedback.h"
#include "controls/pda_search_field.h"
#include "modules/common/module_summary_chip.h"
#include "modules/stock/stock_query_view.h"
#include "modules/stock/stock_summary.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/app_bar.h"
#include "toolkit/async_list_view.h"
#include "toolkit/button.h"
#include "toolkit/elided_label.h"
#include "toolkit/icon_button.h"
#include "toolkit/navigator.h"
#include "toolkit/pull_to_refresh.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using testsupport::RecordedRequest;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
constexpr auto kStockPath = "/api/stock";

// Page `page` of `lastPage`: 30 rows of quantity 10, except that the first
// row of page 2 is out of stock.
QByteArray stockPage(int page, int lastPage) {
    Json rows = Json::array();
    for (int i = 0; i < 30; ++i) {
        // Ids run on across pages, so i = 0 on page 2 gives (2 - 1) * 30 + 0 + 1 = 31. The alert
        // quantity of 2 below keeps a quantity of 10 from counting as low.
        const int id = (page - 1) * 30 + i + 1;
        rows.push_back({{"product_id", id},
                        {"product_name", "商品" + std::to_string(id)},
                        {"quantity", page == 2 && i == 0 ? 0 : 10},
                        {"product", {{"alert_quantity", 2}}}});
    }
    return QByteArray::fromStdString(
        Json{{"data", rows}, {"meta", {{"current_page", page}, {"last_page", lastPage}}}}.dump());
}

// The target is path and query, such as /api/stock?page=2&per_page=30. Without a page in it, toInt
// gives 0.
int pageOf(const RecordedRequest& request) {
    return QUrlQuery(QUrl(QString::fromUtf8(request.target)).query()).queryItemValue(u"page"_s).toInt();
}

// Keeps the order of arrival and any repeats, so comparing the list also catches a page asked for
// twice.
QList<int> pagesAsked(const ScriptedHttpServer& server) {
    QList<int> pages;
    for (const RecordedRequest& request : server.requests("GET", kStockPath))
        pages << pageOf(request);
    return pages;
}

// The view on a handheld-sized stack.
struct StockViewFixture : ScreenScopeFixture {
    explicit StockViewFixture(const ScriptedHttpServer& server)
        : ScreenScopeFixture(server.url(u"/api"_s)) {
        navigator.resize(360, 640);
    }
    // Kept apart from the constructor, as a page may also be built and looked at before it is
    // shown. The navigator owns the page; the reference holds as long as the page stays there.
    StockQueryView& show() {
        auto page = std::make_unique<StockQueryView>(scope);
        StockQueryView* shown = page.get();
        navigator.setRoot(std::move(page));
        navigator.show();
        if (!QTest::qWaitForWindowExposed(&navigator))
            qWarning("the page was not exposed");
        return *shown;
    }
    bool visible(const QWidget* widget) const { return widget && widget->isVisibleTo(&navigator); }

    Navigator navigator;
};

// Returns void because QTRY_VERIFY leaves the function on failure. It waits until the list's lower
// edge lies within the scrolled page and the bar's maximum equals page height minus viewport
// height; a maximum from before the new rows came in would stop the scroll short of the end.
void scrollToEnd(StockQueryView& view) {
    QScrollArea* area = view.list()->pullToRefresh()->scrollArea();
    QScrollBar* bar = area->verticalScrollBar();
    const QListView* rows = view.list()->listView();
    // Once the page that scrolls has taken in every row.
    QTRY_VERIFY(rows->mapTo(area->widget(), QPoint(0, rows->height())).y() <= area->widget()->height() &&
                bar->maximum() == area->widget()->height() - area->viewport()->height());
    bar->setValue(bar->maximum());
}

// Every text a state shows: its title, description and action.
QStringList textsOf(const ErpEmptyState* state) {
    QStringList texts{state->titleLabel()->text()};
    // Empty and hidden labels are skipped. Visibility is asked relative to the state, so the
    // result reflects its own layout and not whether its parents are shown.
    for (const QLabel* label : state->findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->isVisibleTo(state))
            texts << label->text();
    if (state->isActionShown())
        texts << state->actionButton()->label();
    return texts;
}
} // namespace

class TestStockQueryView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void pagesLoadOnceEachAsTheListScrolls();
    void aFailedNextPageOffersARetryFromPageOne();
    void emptyListsSayWhetherTheSearchFoundNothing();
    void searchingFromTheField();
};

// Runs once, before the tests: the theme is in place before a view is built, and animations are
// off while states are compared.
void TestStockQueryView::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
}

void TestStockQueryView::pagesLoadOnceEachAsTheListScrolls() {
    ScriptedHttpServer server;
    // Answering by the page asked for, not by turn, keeps the answers right even when a request
    // repeats.
    server.setHandler([](const RecordedRequest& request) {
        return ScriptedAnswer::json(200, stockPage(pageOf(request), 3));
    });
    StockViewFixture f(server);
    auto view = std::make_unique<StockQueryView>(f.scope);
    // Nothing asked for before the page shows; the skeleton waits for it.
    QCOMPARE(server.requestCount(), 0);
    QCOMPARE(view->list()->shown(), AsyncListView::Shown::Skeleton);
    QVERIFY(!view->refreshButton()->isEnabled());
    f.navigator.setRoot(std::move(view));
    f.navigator.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.navigator));
    // The unique_ptr was moved into the navigator, so the page is fetched back from there.
    auto& shown = *qobject_cast<StockQueryView*>(f.navigator.top());
    QCOMPARE(shown.appBar()->title(), u"库存查询"_s);
    QCOMPARE(shown.appBar()->subtitle(), u"实时库存"_s);
    QCOMPARE(shown.breadcrumbs()->text(), u"首页 / 库存查询"_s);
    QCOMPARE(shown.searchField()->edit()->placeholderText(), u"搜索商品名称 / 编码"_s);
    QCOMPARE(shown.refreshButton()->toolTip(), u"刷新"_s);

    QTRY_COMPARE(shown.list()->shown(), AsyncListView::Shown::Rows);
    QVERIFY(shown.refreshButton()->isEnabled());
    QCOMPARE(shown.list()->listView()->model()->rowCount(), 30);
    QVERIFY(f.visible(shown.list()->moreEntry()));
    QCOMPARE(shown.summary()->rowsChip()->text(), u"当前页 30 条"_s);
    QCOMPARE(shown.summary()->quantityChip()->text(), u"合计 300 件"_s);
    QVERIFY(!f.visible(shown.summary()->restockChip()));

    // The scroll position and the end entry both ask; page 2 comes once.
    scrollToEnd(shown);
    QTRY_COMPARE(shown.controller().items().size(), size_t(60));
    // Loading must have ended before the pages are listed; a second request for page 2 would show
    // up as {1, 2, 2}.
    QTRY_VERIFY(!shown.controller().loadingMore());
    QCOMPARE(pagesAsked(server), (QList<int>{1, 2}));
    // The summary counts every page loaded, not the last one.
    QCOMPARE(shown.summary()->rowsChip()->text(), u"当前页 60 条"_s);
    // 300 from page 1 plus 29 × 10 from page 2, whose first row has 0; that row is also the one to
    // restock.
    QCOMPARE(shown.summary()->quantityChip()->text(), u"合计 590 件"_s);
    QVERIFY(f.visible(shown.summary()->restockChip()));
    QCOMPARE(shown.summary()->restockChip()->text(), u"1 项需补货"_s);

    scrollToEnd(shown);
    QTRY_COMPARE(shown.controller().items().size(), size_t(90));
    // The last page: no entry for a next one, and the end asks for nothing.
    QTRY_VERIFY(!f.visible(shown.list()->moreEntry()));
    // A request for a page 4 would come before the refresh and take the fourth place in the list,
    // where the refresh's 1 is expected.
    scrollToEnd(shown);
    QTest::mouseClick(shown.refreshButton(), Qt::LeftButton);
    QVERIFY(server.waitForRequests(4));
    QCOMPARE(pagesAsked(server), (QList<int>{1, 2, 3, 1}));

    QTRY_COMPARE(shown.list()->shown(), AsyncListView::Shown::Rows);
    QSignalSpy tapped(&shown, &ModuleListScaffold::rowTapped);
    QListView* rows = shown.list()->listView();
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the list
    // view. Index 1 is the second row, and the tap reports that index.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualRect(rows->model()->index(1, 0)).center());
    QCOMPARE(tapped.size(), 1);
    QCOMPARE(tapped.first().first().toInt(), 1);
}

void TestStockQueryView::aFailedNextPageOffersARetryFromPageOne() {
    ScriptedHttpServer server;
    // The answers are used in turn: page 1 of 2, a refusal for page 2, and page 1 again for the
    // retry.
    server.script("GET", kStockPath,
                  {ScriptedAnswer::json(200, stockPage(1, 2)),
                   ScriptedAnswer::json(403, R"({"message":"无权查看库存"})"),
                   ScriptedAnswer::json(200, stockPage(1, 2))});
    StockViewFixture f(server);
    StockQueryView& view = f.show();
    QTRY_COMPARE(view.list()->shown(), AsyncListView::Shown::Rows);
    scrollToEnd(view);
    QTRY_COMPARE(view.list()->shown(), AsyncListView::Shown::Error);
    ErpEmptyState* error = view.list()->errorState();
    QVERIFY(f.visible(error));
    // What it shows follows the height it is given, once laid out.
    QTRY_COMPARE(textsOf(error), (QStringList{u"加载失败"_s, u"无权查看库存"_s, u"重试"_s}));
    QTest::mouseClick(error->actionButton(), Qt::LeftButton);
    QTRY_COMPARE(view.list()->shown(), AsyncListView::Shown::Rows);
    // The retry starts over and doesn't ask for the failed page again, so the list ends with 30
    // rows and not 60.
    QCOMPARE(pagesAsked(server), (QList<int>{1, 2, 1}));
    QCOMPARE(view.controller().items().size(), size_t(30));
}

// The two empty states differ: without a search there is a hint and no action, with one there is
// an action that clears the search. Clearing must empty the field, load again and leave no delayed
// search behind, which isSearchPending and the last target check.
void TestStockQueryView::emptyListsSayWhetherTheSearchFoundNothing() {
    ScriptedHttpServer server;
    server.script("GET", kStockPath, ScriptedAnswer::json(200, R"({"data":[]})"));
    StockViewFixture f(server);
    StockQueryView& view = f.show();
    QTRY_COMPARE(view.list()->shown(), AsyncListView::Shown::Empty);
    QVERIFY(f.visible(view.list()->emptyState()));
    QTRY_COMPARE(textsOf(view.list()->emptyState()),
                 (QStringList{u"暂无库存记录"_s, u"先通过采购入库或期初建账录入库存"_s}));

    QTest::keyClicks(view.searchField()->edit(), u"xyz"_s);
    QTest::keyClick(view.searchField()->edit(), Qt::Key_Return);
    QVERIFY(server.waitForRequests(2));
    QTRY_COMPARE(view.list()->shown(), AsyncListView::Shown::Empty);
    ErpEmptyState* noMatch = view.list()->emptyState();
    QCOMPARE(textsOf(noMatch),
             (QStringList{u"没有匹配的记录"_s, u"换个关键字试试，或清除筛选条件"_s, u"清除筛选"_s}));

    QTest::mouseClick(noMatch->actionButton(), Qt::LeftButton);
    QTRY_VERIFY(view.searchField()->text().isEmpty());
    QVERIFY(server.waitForRequests(3));
    QTRY_COMPARE(view.list()->shown(), AsyncListView::Shown::Empty);
    QCOMPARE(textsOf(view.list()->emptyState()).first(), u"暂无库存记录"_s);
    QVERIFY(!view.controller().isSearchPending());
    QCOMPARE(server.requests().last().target, QByteArray("/api/stock?page=1&per_page=30"));
}

void TestStockQueryView::searchingFromTheField() {
    ScriptedHttpServer server;
    // A single page, so no request for a next one can mix into the counts below.
    server.script("GET", kStockPath, ScriptedAnswer::json(200, stockPage(1, 1)));
    StockViewFixture f(server);
    StockQueryView& view = f.show();
    QTRY_COMPARE(view.list()->shown(), AsyncListView::Shown::Rows);

    // Typing searches once the typing paused, with the trimmed text.
    QTest::keyClicks(view.searchField()->edit(), u" ab"_s);
    QVERIFY(view.controller().isSearchPending());
    QVERIFY(f.visible(view.searchField()->clearButton()));
    QVERIFY(server.waitForRequests(2));
    QCOMPARE(server.requests().last().target, QByteArray("/api/stock?page=1&per_page=30&search=ab"));

    // Enter (a scanner's too) searches at once, and only once.
    QTest::keyClicks(view.searchField()->edit(), u"c"_s);
    QTest::keyClick(view.searchField()->edit(), Qt::Key_Return);
    QVERIFY(!view.controller().isSearchPending());
    QVERIFY(server.waitForRequests(3));
    QCOMPARE(server.requests().last().target, QByteArray("/api/stock?page=1&per_page=30&search=abc"));

    // The × empties the field and loads without the search at once.
    QTest::mouseClick(view.searchField()->clearButton(), Qt::LeftButton);
    QVERIFY(!view.controller().isSearchPending());
    QVERIFY(server.waitForRequests(4));
    QCOMPARE(server.requests().last().target, QByteArray("/api/stock?page=1&per_page=30"));
    QTRY_COMPARE(view.list()->shown(), AsyncListView::Shown::Rows);
    // Four in all: the first load, ab, abc and the cleared search. A delayed search that outlived
    // Enter or the × would add another.
    QCOMPARE(server.requestCount(), 4);
}

TALLYPORT_TEST(TestStockQueryView)
#include "test_stock_query_view.moc"

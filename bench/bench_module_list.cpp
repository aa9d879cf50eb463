// Scrolling an ERP list module to the end of a long list: 10,000 stock or
// product rows served 30 to a page by a loopback HTTP server, shown by the module's real
// view in an offscreen window. One iteration is one next page: the clock runs
// from its answer's rows being in the list until they are laid out and drawn
// (target: under 16 ms, one frame). The resident memory each row adds is
// reported as a counter (target: under 2 KiB a row).
//
//     bench_module_list [rows] [benchmark flags]
//
// Another module is measured the same way by registering its page factory
// and its row maker with benchModuleList.
#include "await_task.h"
#include "recording_scan_feedback.h"
#include "scripted_http_server.h"
#include "test_engine.h"

#include "api/api_client.h"
#include "main/app_scope.h"
#include "main/stocktake_app_state.h"
#include "modules/common/module_list_controller.h"
#include "modules/common/module_list_scaffold.h"
#include "modules/products/product_manage_view.h"
#include "modules/stock/stock_query_view.h"
#include "platform/preferences.h"
#include "state/session.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/async_list_view.h"
#include "toolkit/navigator.h"
#include "toolkit/pull_to_refresh.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kDefaultRows = 10000;
constexpr int kPerPage = ModuleListControllerBase::kPerPage;

// The objects a page is given, over a loopback server.
struct BenchScope {
    explicit BenchScope(const QString& baseUrl)
        : api(baseUrl)
        , prefs(testsupport::awaitTask(platform::Preferences::load(engine.messenger())))
        , stores(std::make_unique<StocktakeAppState>(api, *prefs, engine.messenger()))
        , session(api, *prefs)
        , scope{api,
                session,
                engine.messenger(),
                stores->stocktake(),
                stores->offlineQueue(),
                stores->printer(),
                feedback,
                stores->currentWarehouse()} {}
    ~BenchScope() {
        testsupport::drainChannels(engine.messenger());
        stores.reset();
        testsupport::drainChannels(engine.messenger());
    }

    testsupport::TestEngine engine;
    ErpApiClient api;
    std::unique_ptr<platform::Preferences> prefs;
    std::unique_ptr<StocktakeAppState> stores;
    ErpSession session;
    testsupport::RecordingScanFeedback feedback;
    AppScope scope;
};

using PageFactory = std::function<std::unique_ptr<ModuleListScaffold>(const AppScope&)>;
// Row `i` of the list as the service sends it.
using RowMaker = std::function<Json(int i)>;

// Resident memory of the process now, in bytes.
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// Every page of `rows` rows as the service answers it, made before the clock runs.
QList<QByteArray> answerPages(int rows, const RowMaker& makeRow) {
    const int pages = (rows + kPerPage - 1) / kPerPage;
    QList<QByteArray> out;
    for (int page = 1; page <= pages; ++page) {
        Json items = Json::array();
        for (int i = (page - 1) * kPerPage; i < std::min(rows, page * kPerPage); ++i)
            items.push_back(makeRow(i));
        const Json meta{
            {"current_page", page}, {"last_page", pages}, {"per_page", kPerPage}, {"total", rows}};
        out << QByteArray::fromStdString(Json{{"data", std::move(items)}, {"meta", meta}}.dump());
    }
    return out;
}

void waitUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

int g_rows = kDefaultRows;

// Shows the page `makePage` makes over `rows` rows made by `makeRow`, then
// scrolls it to the end page by page.
void benchModuleList(benchmark::State& state, const PageFactory& makePage, const RowMaker& makeRow) {
    const QList<QByteArray> pages = answerPages(g_rows, makeRow);
    testsupport::ScriptedHttpServer server;
    server.setHandler([&pages](const testsupport::RecordedRequest& request) {
        const QUrlQuery query(QString::fromUtf8(request.target.mid(request.target.indexOf('?') + 1)));
        const int page = query.queryItemValue(u"page"_s).toInt();
        if (page < 1 || page > pages.size())
            return testsupport::ScriptedAnswer::json(404, R"({"message":"no such page"})");
        return testsupport::ScriptedAnswer::json(200, pages.at(page - 1));
    });
    BenchScope bench(server.url(u"/api"_s));
    Navigator navigator;
    navigator.resize(360, 640);
    std::unique_ptr<ModuleListScaffold> made = makePage(bench.scope);
    ModuleListScaffold* page = made.get();
    navigator.setRoot(std::move(made));
    navigator.show();
    const PagedListModelBase& model = page->listController().model();
    waitUntil([&] { return !model.loading() && model.rowCount() > 0; });
    QScrollBar* bar = page->list()->pullToRefresh()->scrollArea()->verticalScrollBar();
    navigator.repaint();
    // From the first page on, so that what is made once (fonts, the
    // connection) is not charged to the rows.
    const double residentAtFirstPage = residentBytes();
    const int firstRows = model.rowCount();

    for (auto _ : state) {
        state.PauseTiming();
        if (!model.paging().hasNextPage()) {
            state.SkipWithError("the list ended before the iterations did");
            break;
        }
        const int had = model.rowCount();
        // The clerk's thumb at the end of the list asks for the next page.
        bar->setValue(bar->maximum());
        waitUntil([&] { return model.rowCount() > had || model.error(); });
        if (model.error()) {
            state.SkipWithError("a page failed");
            break;
        }
        state.ResumeTiming();
        QCoreApplication::processEvents();
        navigator.repaint();
    }
    const int loaded = model.rowCount() - firstRows;
    if (loaded > 0)
        state.counters["resident_bytes_per_row"] = (residentBytes() - residentAtFirstPage) / double(loaded);
    state.counters["rows"] = double(model.rowCount());
    navigator.hide();
}

std::unique_ptr<ModuleListScaffold> stockView(const AppScope& scope) {
    return std::make_unique<StockQueryView>(scope);
}

Json stockRow(int i) {
    Json row{{"id", i + 1},
             {"product_id", 1000 + i},
             {"product_name", "商品 " + std::to_string(i)},
             {"product_sku", "SKU" + std::to_string(100000 + i)},
             {"warehouse_name", i % 2 ? "总仓" : "二号仓"},
             {"quantity", i % 7 == 0 ? 0 : i % 500},
             {"product", {{"alert_quantity", 20}}}};
    return row;
}

std::unique_ptr<ModuleListScaffold> productView(const AppScope& scope) {
    return std::make_unique<ProductManageView>(scope);
}

Json productRow(int i) {
    Json row{{"id", i + 1},
             {"name", "晴川 商品 " + std::to_string(i)},
             {"barcode", "69" + std::to_string(10000000000LL + i)},
             {"product_code", "LY-" + std::to_string(100000 + i)},
             {"unit", i % 3 ? "件" : "箱"},
             {"retail_price", 9.9 + i % 50},
             {"cost_price", 6.5 + i % 40},
             {"instock", i % 9 == 0 ? 0 : i % 300},
             {"spec", "500g"},
             {"category", {{"id", 1 + i % 8}, {"name", "休闲食品"}}},
             {"status", i % 50 != 0}};
    return row;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // A first argument that is a number is the list's length.
    if (argc > 1 && QByteArray(argv[1]).toInt() > 0) {
        g_rows = std::max(kPerPage * 2, QByteArray(argv[1]).toInt());
        for (int i = 1; i + 1 < argc; ++i)
            argv[i] = argv[i + 1];
        --argc;
    }
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);

    const int nextPages = (g_rows + kPerPage - 1) / kPerPage - 1;
    benchmark::RegisterBenchmark(
        "stock_view/next_page_drawn",
        [](benchmark::State& state) { benchModuleList(state, &stockView, &stockRow); })
        ->Iterations(nextPages)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    benchmark::RegisterBenchmark(
        "product_view/next_page_drawn",
        [](benchmark::State& state) { benchModuleList(state, &productView, &productRow); })
        ->Iterations(nextPages)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Scrolling the documents centre to the end of a long list: 10,000 documents
// served 30 to a page (as the service pages them) by a loopback HTTP server,
// shown by the real screen in an offscreen window. Reports the heap each row
// adds (screen, model and view together) as the pages come in, and the time
// from scrolling to the end until the next page is loaded, laid out and drawn.
//
//     bench_documents_list [rows]
#include "bench_common.h"

#include "await_task.h"
#include "recording_scan_feedback.h"
#include "scripted_http_server.h"
#include "test_engine.h"

#include "api/api_client.h"
#include "main/app_scope.h"
#include "main/stocktake_app_state.h"
#include "platform/preferences.h"
#include "screens/documents/documents_screen.h"
#include "state/session.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/async_list_view.h"
#include "toolkit/navigator.h"
#include "toolkit/pull_to_refresh.h"
#include "util/fire_and_forget.h"

#include <QApplication>
#include <QEventLoop>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps the count; its header is not always installed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using bench::Clock;
using bench::median;
using bench::msSince;

namespace {

constexpr int kDefaultRows = 10000;
constexpr int kPerPage = 30;

// Bytes in use on the heap now.
double heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return double(__sanitizer_get_current_allocated_bytes());
#else
    return double(mallinfo2().uordblks);
#endif
}

// Every page of the list as the service answers it, made before the clock runs.
QList<QByteArray> documentPages(int rows) {
    static const char* const kinds[][2] = {
        {"receipt", "验收单"}, {"pick", "拣货单"}, {"adjust", "报损/出入库"}, {"check", "盘点单"}};
    static const char* const statuses[] = {"draft",   "receiving", "pending",
                                           "picking", "completed", "confirmed"};
    const int pages = (rows + kPerPage - 1) / kPerPage;
    QList<QByteArray> out;
    for (int page = 1; page <= pages; ++page) {
        Json items = Json::array();
        for (int i = (page - 1) * kPerPage; i < std::min(rows, page * kPerPage); ++i) {
            const auto& kind = kinds[i % 4];
            Json row{{"type", kind[0]},
                     {"type_name", kind[1]},
                     {"id", rows - i},
                     {"no", "YS2024050" + std::to_string(i % 9 + 1) + "-" + std::to_string(100000 + i)},
                     {"created_at", "2024-05-0" + std::to_string(i % 9 + 1) + " 10:20:00"},
                     {"status", statuses[i % 6]}};
            if (i % 2 == 0)
                row["amount"] = 12.5 + i % 1000;
            items.push_back(std::move(row));
        }
        Json data{{"items", std::move(items)}, {"current_page", page}, {"last_page", pages}, {"total", rows}};
        out << QByteArray::fromStdString(Json{{"data", std::move(data)}}.dump());
    }
    return out;
}

void waitUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    const int rows = argc > 1 ? std::max(kPerPage * 2, QByteArray(argv[1]).toInt()) : kDefaultRows;
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);

    const QList<QByteArray> pages = documentPages(rows);
    testsupport::ScriptedHttpServer server;
    server.setHandler([&pages](const testsupport::RecordedRequest& request) {
        const QUrlQuery query(QString::fromUtf8(request.target.mid(request.target.indexOf('?') + 1)));
        const int page = query.queryItemValue(u"page"_s).toInt();
        if (page < 1 || page > pages.size())
            return testsupport::ScriptedAnswer::json(404, R"({"message":"no such page"})");
        return testsupport::ScriptedAnswer::json(200, pages.at(page - 1));
    });

    testsupport::TestEngine engine;
    {
        ErpApiClient api(server.url(u"/api"_s));
        auto prefs = testsupport::awaitTask(platform::Preferences::load(engine.messenger()));
        auto stores = std::make_unique<StocktakeAppState>(api, *prefs, engine.messenger());
        ErpSession session(api, *prefs);
        testsupport::RecordingScanFeedback feedback;
        const AppScope scope{api,
                             session,
                             engine.messenger(),
                             stores->stocktake(),
                             stores->offlineQueue(),
                             stores->printer(),
                             feedback,
                             stores->currentWarehouse()};

        Navigator navigator;
        navigator.resize(360, 640);
        auto page = std::make_unique<DocumentsScreen>(scope);
        DocumentsScreen* screen = page.get();
        navigator.setRoot(std::move(page));
        navigator.show();
        const auto& documents = screen->state().documents();
        waitUntil([&] { return !documents.loading() && documents.rowCount() > 0; });
        QScrollBar* bar = screen->list().pullToRefresh()->scrollArea()->verticalScrollBar();
        navigator.repaint();
        // Counted from the first page on, so that what is made once (fonts,
        // the connection, the chip images) is not charged to the rows.
        const double heapAtFirstPage = heapInUse();
        const int firstRows = documents.rowCount();

        std::printf("documents list: %d documents, %d per page, loopback HTTP, offscreen %dx%d window\n",
                    rows, kPerPage, navigator.width(), navigator.height());
        std::vector<double> perPage;
        while (documents.paging().hasNextPage()) {
            const int had = documents.rowCount();
            const Clock::time_point start = Clock::now();
            // The clerk's thumb at the end of the list asks for the next page;
            // when the view was already there, nothing moved, so ask as it would.
            bar->setValue(bar->maximum());
            if (!documents.loadingMore() && documents.canLoadMore())
                fireAndForget(screen->state().documents().loadMore());
            waitUntil([&] { return documents.rowCount() > had || documents.moreError(); });
            if (documents.moreError())
                qFatal("a page failed: %s", qPrintable(*documents.moreError()));
            QCoreApplication::processEvents();
            navigator.repaint();
            perPage.push_back(msSince(start));
        }
        if (documents.rowCount() != rows)
            qFatal("the list holds %d of %d documents", documents.rowCount(), rows);
        navigator.repaint();
        const double bytesPerRow = (heapInUse() - heapAtFirstPage) / double(rows - firstRows);

        std::printf("%-44s %10.0f bytes\n", "heap per row, pages 2 to the last", bytesPerRow);
        std::printf("%-44s %10.3f ms  (first %.3f ms, last %.3f ms)\n", "per page loaded and drawn, median",
                    median(perPage), perPage.front(), perPage.back());
        std::fflush(stdout);
        navigator.hide();
        testsupport::drainChannels(engine.messenger());
        stores.reset();
    }
    testsupport::drainChannels(engine.messenger());
    return 0;
}

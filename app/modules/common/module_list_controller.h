#pragma once

#include "api/api_result.h"
#include "api/list_page.h"
#include "toolkit/paged_list_model.h"
#include "util/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class ErpApiClient;
class ErpDebouncer;

// One ERP list endpoint loaded page by page, 30 rows at a time, narrowed by an
// optional search text. The rows live in a PagedListModel (model()), which
// keeps its rules: only the newest answer counts (a refresh started while
// another load runs drops the older answer, so an older search never
// overwrites a newer one), and a next page is asked for once.
//
// The modules' lists are strict about failures: a failed next page fails the
// whole list (its text shown instead of the rows, "重试" loads page 1 again),
// and a failed refresh leaves no rows.
//
// The row type is added by ModuleListController<T>; the scaffold needs only
// this part.
class ModuleListControllerBase : public QObject {
    Q_OBJECT
public:
    static constexpr int kPerPage = 30;

    ~ModuleListControllerBase() override;

    const QString& path() const { return m_path; }
    // The search text, trimmed; empty: no search.
    const QString& searchText() const { return m_search; }
    bool hasFilter() const { return !m_search.isEmpty(); }
    // A typed search is waiting for the pause in typing.
    bool isSearchPending() const;

    virtual PagedListModelBase& model() = 0;
    const PagedListModelBase& model() const { return const_cast<ModuleListControllerBase*>(this)->model(); }

    // The first page is on its way (the list shows its placeholder).
    bool loading() const { return model().loading(); }
    bool loadingMore() const { return model().loadingMore(); }
    // Why the last load failed, until the next refresh.
    const std::optional<QString>& error() const { return model().error(); }
    // The last page loaded and the last one the service has.
    int page() const { return model().paging().currentPage; }
    int lastPage() const { return std::max(1, model().paging().lastPage); }

    // Loads from page 1 with the current search text.
    QCoro::Task<void> refresh();
    // Loads the next page when there is one and no load runs.
    QCoro::Task<void> loadMore();
    // Search-as-you-type: takes the text and reloads once typing paused 300 ms.
    void search(const QString& text);
    // The keyboard's (or scanner's) Enter: takes the text and reloads at once.
    QCoro::Task<void> searchNow(const QString& text);
    // Drops the search text and reloads at once.
    QCoro::Task<void> clearFilters();
    // Cancels a typed search still waiting; the view calls it when it goes.
    void dispose();

Q_SIGNALS:
    // Rows or loading state changed: what the scaffold and a summary redraw on.
    void changed();

protected:
    ModuleListControllerBase(ErpApiClient& client, QString path, QObject* parent);

    // Connects the model's signals to changed(); called by the subclass
    // once its model exists.
    void watch(PagedListModelBase& model);
    // The request for page `page` of the list; it holds what it needs and
    // may outlive the controller.
    QCoro::Task<ApiResult<Json>> fetchPage(int page);

private:
    ErpApiClient& m_client;
    QString m_path;
    QString m_search;
    // What page 1 of the list on show was asked for.
    QString m_listedSearch;
    std::unique_ptr<ErpDebouncer> m_debouncer;
};

// How a module makes its list:
//
//     auto* controller = new ModuleListController<StockRow>(
//         scope.api, u"/stock"_s, [](const Json& row, int) { return StockRow::fromJson(row); });
//
// `rowFactory` builds a row of the module's type from one answer row (an
// object) and its position in that page; `rowText` (optional) is what a
// screen reader says of a row. The controller is then given to a
// ModuleListScaffold, which shows model() with the module's delegate.
template <typename T> class ModuleListController : public ModuleListControllerBase {
public:
    using RowFactory = std::function<T(const Json& row, int position)>;
    using Rows = PagedListModel<T>;

    ModuleListController(ErpApiClient& client, QString path, RowFactory rowFactory,
                         typename Rows::RowText rowText = {}, QObject* parent = nullptr)
        : ModuleListControllerBase(client, std::move(path), parent)
        , m_rows(
              [this, factory = std::move(rowFactory)](int page) -> QCoro::Task<ApiResult<ListPage<T>>> {
                  return readPage(fetchPage(page), factory);
              },
              std::move(rowText), this) {
        m_rows.setRules({.nextPageFailureFailsList = true, .failedRefreshClearsRows = true});
        watch(m_rows);
    }

    Rows& model() override { return m_rows; }
    // The rows loaded so far, over all pages.
    const std::vector<T>& items() const { return m_rows.rows(); }

private:
    // Not a member: it runs on after an answer arrives for a controller that
    // may be gone by then, so it holds its own copy of the factory.
    static QCoro::Task<ApiResult<ListPage<T>>> readPage(QCoro::Task<ApiResult<Json>> request,
                                                        RowFactory factory) {
        ApiResult<Json> answer = co_await std::move(request);
        if (answer.isFailure())
            co_return ApiResult<ListPage<T>>::failure(*answer.error());
        ListPage<Json> page = readListPage(answer.data());
        ListPage<T> out;
        static_cast<Pagination&>(out) = page;
        out.rows.reserve(page.rows.size());
        for (size_t i = 0; i < page.rows.size(); ++i)
            out.rows.push_back(factory(page.rows[i], int(i)));
        co_return ApiResult<ListPage<T>>::success(std::move(out));
    }

    Rows m_rows;
};

/*
 * Turns search input and refresh requests into page loads: each entry stores its text and asks the
 * model to refresh, and the model calls back into fetchPage() for the request. The model's signals
 * come out again as changed(). A typed search waits in the debouncer, and the immediate searches
 * cancel that wait first.
 */
#include "modules/common/module_list_controller.h"

#include "api/api_client.h"
#include "components/feedback_utils.h"
#include "util/fire_and_forget.h"

using namespace Qt::StringLiterals;

ModuleListControllerBase::ModuleListControllerBase(ErpApiClient& client, QString path, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_path(std::move(path)) {}

// Defined here because the header only forward-declares ErpDebouncer, and unique_ptr needs the
// full type to delete it.
ModuleListControllerBase::~ModuleListControllerBase() = default;

bool ModuleListControllerBase::isSearchPending() const {
    return m_debouncer && m_debouncer->isPending();
}

void ModuleListControllerBase::watch(PagedListModelBase& model) {
    connect(&model, &PagedListModelBase::stateChanged, this, &ModuleListControllerBase::changed);
    connect(&model, &QAbstractItemModel::modelReset, this, &ModuleListControllerBase::changed);
    connect(&model, &QAbstractItemModel::rowsInserted, this, &ModuleListControllerBase::changed);
}

// With "bolt" listed and "nut" still waiting in the debouncer, page 2 asks for "bolt", so one list
// does not mix two searches.
QCoro::Task<ApiResult<Json>> ModuleListControllerBase::fetchPage(int page) {
    // Every way to page 1 (a search, pull-to-refresh, "重试") takes the text
    // now searched; the next pages ask what page 1 asked.
    if (page == 1)
        m_listedSearch = m_search;
    // The client drops the search when it is empty.
    return m_client.get(m_path, {{u"page"_s, QString::number(page)},
                                 {u"per_page"_s, QString::number(kPerPage)},
                                 {u"search"_s, m_listedSearch}});
}

QCoro::Task<void> ModuleListControllerBase::refresh() {
    co_await model().refresh();
}

QCoro::Task<void> ModuleListControllerBase::loadMore() {
    co_await model().loadMore();
}

void ModuleListControllerBase::search(const QString& text) {
    m_search = text.trimmed();
    if (!m_debouncer)
        m_debouncer = std::make_unique<ErpDebouncer>();
    // The debouncer goes with the controller, and its action with it.
    m_debouncer->run([this] { fireAndForget(refresh()); });
    // The text already counts for hasFilter(), though the load is still waiting.
    Q_EMIT changed();
}

QCoro::Task<void> ModuleListControllerBase::searchNow(const QString& text) {
    // Otherwise the waiting typed search would load the list a second time.
    dispose();
    m_search = text.trimmed();
    co_await refresh();
}

QCoro::Task<void> ModuleListControllerBase::clearFilters() {
    dispose();
    m_search.clear();
    co_await refresh();
}

// Does nothing before the first typed search; a load already running goes on.
void ModuleListControllerBase::dispose() {
    if (m_debouncer)
        m_debouncer->cancel();
}

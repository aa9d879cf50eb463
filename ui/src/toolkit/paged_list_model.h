#pragma once

#include "api/api_result.h"
#include "api/list_page.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

// What a list that the service hands out page by page is doing: loading its
// first page, loading the next one, or telling why it could not. The rows and
// their type live in PagedListModel<T>; this part holds the rules.
//
// Only the newest answer counts: a refresh started while another load is on
// its way wins, and the older answer is dropped when it arrives. The next page
// is asked for once (not again while it is on its way, never after the last
// page); a failed next page keeps the rows and is asked for again by the next
// loadMore(). A failed refresh keeps the rows of before as well, but the list
// then shows why it failed instead of them. The ERP list modules are stricter
// about failures; see Rules.
class PagedListModelBase : public QAbstractListModel {
    Q_OBJECT
public:
    // Where lists differ on failures; the defaults are the warehouse screens'.
    struct Rules {
        // A failed next page fails the whole list: its text becomes error()
        // (shown instead of the rows) and only a refresh, from page 1, goes on.
        bool nextPageFailureFailsList = false;
        // A failed refresh leaves no rows behind.
        bool failedRefreshClearsRows = false;
    };

    const Rules& rules() const { return m_rules; }
    void setRules(const Rules& rules) { m_rules = rules; }

    // A first page is on its way. True from the start: a list nobody has
    // loaded yet is one waiting for its first page.
    bool loading() const { return m_loading; }
    // A next page is on its way.
    bool loadingMore() const { return m_loadingMore; }
    // Why the last refresh failed (the failure's display text), until the next one starts.
    const std::optional<QString>& error() const { return m_error; }
    // Why the last next page failed, until it is asked for again.
    const std::optional<QString>& moreError() const { return m_moreError; }
    // The paging of the last page that arrived.
    const Pagination& paging() const { return m_paging; }
    // The next page may be asked for now: a page has arrived, none is on its
    // way, the last one failed not, and the service named a later page.
    bool canLoadMore() const;

    // Loads the first page again; the rows are replaced when it arrives.
    QCoro::Task<void> refresh();
    // Loads the next page once; does nothing while a page is on its way, after
    // the last page, or before a first page arrived.
    QCoro::Task<void> loadMore();

Q_SIGNALS:
    // loading, loadingMore, error, moreError or paging changed.
    void stateChanged();

protected:
    explicit PagedListModelBase(QObject* parent);

    // Asks for `page` and, when the answer still counts, stores its rows and
    // reports it with pageArrived() or pageFailed().
    virtual QCoro::Task<void> fetch(int page, quint64 ticket) = 0;

    // The answer to the load that got `ticket` is still wanted.
    bool counts(quint64 ticket) const { return ticket == m_ticket; }
    // `page` arrived with `paging`; `endsHere`: it was not the page asked for,
    // or it was empty, so the list ends before it.
    void pageArrived(int page, const Pagination& paging, bool endsHere);
    void pageFailed(int page, const QString& why);

private:
    // A list failed on a next page goes on only from page 1.
    bool waitsForRefresh() const { return m_error && m_rules.nextPageFailureFailsList; }

    Rules m_rules;
    quint64 m_ticket = 0;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_loaded = false;
    std::optional<QString> m_error;
    std::optional<QString> m_moreError;
    Pagination m_paging;
};

// A list of T fed page by page by `fetch` (a coroutine answering one page of
// the service). Usable without widgets: states own it, AsyncListView shows it.
// A row's text (display and accessible text) comes from `text`.
template <typename T> class PagedListModel : public PagedListModelBase {
public:
    using Fetch = std::function<QCoro::Task<ApiResult<ListPage<T>>>(int page)>;
    using RowText = std::function<QString(const T&)>;

    PagedListModel(Fetch fetch, RowText text, QObject* parent = nullptr)
        : PagedListModelBase(parent)
        , m_fetch(std::move(fetch))
        , m_text(std::move(text)) {}

    const std::vector<T>& rows() const { return m_rows; }
    const T& at(int row) const { return m_rows.at(size_t(row)); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        if ((role == Qt::DisplayRole || role == Qt::AccessibleTextRole) && m_text)
            return m_text(at(index.row()));
        return {};
    }

protected:
    QCoro::Task<void> fetch(int page, quint64 ticket) override {
        QPointer<PagedListModelBase> self(this);
        // A copy: the owner may replace the model while the answer is on its
        // way, and a coroutine lambda's captures live in the callable.
        const Fetch fetchPage = m_fetch;
        ApiResult<ListPage<T>> answer = co_await fetchPage(page);
        if (!self || !counts(ticket))
            co_return;
        if (answer.isFailure()) {
            if (page == 1 && rules().failedRefreshClearsRows && !m_rows.empty()) {
                beginResetModel();
                m_rows.clear();
                endResetModel();
            }
            pageFailed(page, answer.error()->displayText());
            co_return;
        }
        ListPage<T>& got = answer.data();
        const bool endsHere = page > 1 && (got.currentPage != page || got.rows.empty());
        if (page == 1) {
            beginResetModel();
            m_rows = std::move(got.rows);
            endResetModel();
        } else if (!endsHere) {
            const int first = rowCount();
            beginInsertRows({}, first, first + int(got.rows.size()) - 1);
            m_rows.insert(m_rows.end(), std::make_move_iterator(got.rows.begin()),
                          std::make_move_iterator(got.rows.end()));
            endInsertRows();
        }
        pageArrived(page, got, endsHere);
    }

private:
    Fetch m_fetch;
    RowText m_text;
    std::vector<T> m_rows;
};

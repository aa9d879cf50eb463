/*
 * Tracks the loading state of a paged list, while the subclass's fetch() gets the rows and reports
 * through pageArrived() or pageFailed(). refresh() takes a new ticket and loadMore() reuses the
 * current one, so a refresh outdates any next page under way.
 */
#include "toolkit/paged_list_model.h"

PagedListModelBase::PagedListModelBase(QObject* parent)
    : QAbstractListModel(parent) {}

bool PagedListModelBase::canLoadMore() const {
    // Unlike loadMore(), this is false after a failed next page, so a retry has to be asked for
    // outright.
    return m_loaded && !m_loading && !m_loadingMore && !m_moreError && !waitsForRefresh() &&
           m_paging.hasNextPage();
}

QCoro::Task<void> PagedListModelBase::refresh() {
    // A new ticket drops every answer still on its way, a next page's included.
    const quint64 ticket = ++m_ticket;
    m_loading = true;
    // A dropped next page never reports back, so its flag is cleared here.
    m_loadingMore = false;
    m_error.reset();
    m_moreError.reset();
    Q_EMIT stateChanged();
    co_await fetch(1, ticket);
}

QCoro::Task<void> PagedListModelBase::loadMore() {
    if (!m_loaded || m_loading || m_loadingMore || waitsForRefresh() || !m_paging.hasNextPage())
        co_return;
    m_loadingMore = true;
    m_moreError.reset();
    Q_EMIT stateChanged();
    co_await fetch(m_paging.currentPage + 1, m_ticket);
}

void PagedListModelBase::pageArrived(int page, const Pagination& paging, bool endsHere) {
    m_loaded = true;
    if (page == 1) {
        m_loading = false;
        m_error.reset();
    } else {
        m_loadingMore = false;
    }
    m_paging = paging;
    // If page 4 comes back empty, both numbers become 3.
    if (endsHere) {
        m_paging.currentPage = page - 1;
        m_paging.lastPage = page - 1;
    } else {
        // The page asked for, whatever the answer calls itself: the next
        // request must go on from here.
        m_paging.currentPage = page;
    }
    Q_EMIT stateChanged();
}

void PagedListModelBase::pageFailed(int page, const QString& why) {
    if (page == 1) {
        m_loading = false;
        m_error = why;
    } else if (m_rules.nextPageFailureFailsList) {
        m_loadingMore = false;
        m_error = why;
    } else {
        m_loadingMore = false;
        m_moreError = why;
    }
    Q_EMIT stateChanged();
}

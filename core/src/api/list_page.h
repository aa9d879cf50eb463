#pragma once

#include "util/json.h"

#include <QtGlobal>

#include <type_traits>
#include <utility>
#include <vector>

// Where one answer of a paged list stands: its page, the last page, and how
// many rows all pages hold together; (1, 1, 0) when the answer says nothing.
struct Pagination {
    int currentPage = 1;
    int lastPage = 1;
    qint64 total = 0;

    bool hasNextPage() const { return currentPage < lastPage; }
};

// One page of a list answer: its rows, decoded once where the answer
// arrives, and its paging.
template <typename T> struct ListPage : Pagination {
    std::vector<T> rows;

    // The same page with every row converted by `decode`.
    template <typename F> auto map(F&& decode) && {
        using U = std::decay_t<std::invoke_result_t<F&, T&&>>;
        ListPage<U> out;
        static_cast<Pagination&>(out) = *this;
        out.rows.reserve(rows.size());
        for (T& row : rows)
            out.rows.push_back(decode(std::move(row)));
        return out;
    }
};

// The one reader of a list answer: its rows as ErpApiClient::extractList
// takes them and its paging as ErpApiClient::extractPagination reads it.
ListPage<Json> readListPage(const Json& answer);

// The page with each row object decoded by `decode`.
template <typename F> auto readListPage(const Json& answer, F&& decode) {
    return readListPage(answer).map(std::forward<F>(decode));
}

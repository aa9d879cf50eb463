#include "state/paged_list.h"

#include "api/api_client.h"

using namespace Qt::StringLiterals;

namespace {

// More pages than any warehouse fills at the smallest page size a service
// would choose; a larger figure is a broken answer, not a list to walk.
constexpr int kMaxPages = 10000;

ApiException brokenPaging() {
    return ApiException(ApiErrorKind::unknown, u"服务器返回的分页数据不完整，请稍后重试"_s);
}

} // namespace

QCoro::Task<ApiResult<std::vector<Json>>> getEveryPage(ErpApiClient& client, QString path,
                                                       QList<QPair<QString, QString>> query,
                                                       std::chrono::milliseconds timeout, PageRows rowsOf) {
    using Result = ApiResult<std::vector<Json>>;
    std::vector<Json> rows;
    int lastPage = 1;
    for (int page = 1; page <= lastPage; ++page) {
        QList<QPair<QString, QString>> pageQuery = query;
        if (page > 1)
            pageQuery.append({u"page"_s, QString::number(page)});
        ApiResult<Json> answer = co_await client.get(path, pageQuery, timeout);
        if (answer.isFailure())
            co_return Result::failure(*answer.error());
        const Pagination paging = ErpApiClient::extractPagination(answer.data());
        if (page == 1) {
            lastPage = paging.lastPage;
            if (lastPage > kMaxPages)
                co_return Result::failure(brokenPaging());
        } else if (paging.currentPage != page) {
            co_return Result::failure(brokenPaging());
        }
        std::vector<Json> pageRows = rowsOf(std::move(answer).data());
        // Rows removed while the pages were read: the list ends here.
        if (pageRows.empty())
            break;
        rows.insert(rows.end(), std::make_move_iterator(pageRows.begin()),
                    std::make_move_iterator(pageRows.end()));
    }
    co_return Result::success(std::move(rows));
}

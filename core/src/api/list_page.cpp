/*
 * Reads paging and rows separately from the same answer and joins them into one page.
 */
#include "api/list_page.h"

#include "api/api_client.h"

ListPage<Json> readListPage(const Json& answer) {
    ListPage<Json> page;
    static_cast<Pagination&>(page) = ErpApiClient::extractPagination(answer);
    page.rows = ErpApiClient::extractList(answer);
    return page;
}

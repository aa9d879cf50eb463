#pragma once

#include "api/api_result.h"
#include "util/json.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

class ErpApiClient;

// The rows one answer of a paged list holds.
using PageRows = std::function<std::vector<Json>(Json answer)>;

// Reads every page of a paged list: `query` as given for the first page, then
// "page" 2, 3, … up to the last page the answers name (their paging read by
// ErpApiClient::extractPagination). A failed page, or a service that answers
// another page than the one asked for, fails the whole read: a list with
// pages missing must not pass for the whole list.
QCoro::Task<ApiResult<std::vector<Json>>> getEveryPage(ErpApiClient& client, QString path,
                                                       QList<QPair<QString, QString>> query,
                                                       std::chrono::milliseconds timeout, PageRows rowsOf);

#pragma once

#include "api/replenish.h"
#include "api/replenish_api.h"
#include "main/app_scope.h"
#include "toolkit/paged_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// The title of a row: the request's number, "-" without one.
QString replenishTitle(const ReplenishSummary& request);
// The subtitle of a row: "3 项".
QString replenishItemsLine(const ReplenishSummary& request);

// "补货申请记录": the requests sent for the current warehouse (for every
// warehouse of the store without one), newest first. A list that cannot be
// loaded shows as empty: the history is a convenience, never in the way.
class ReplenishListState : public QObject {
    Q_OBJECT
public:
    using Requests = PagedListModel<ReplenishSummary>;

    explicit ReplenishListState(const AppScope& scope, QObject* parent = nullptr);

    Requests& requests() { return m_requests; }
    const Requests& requests() const { return m_requests; }

    // Loads the list again, in the warehouse current now.
    QCoro::Task<void> load();

private:
    QCoro::Task<ApiResult<ListPage<ReplenishSummary>>> fetch();

    AppScope m_scope;
    ReplenishApi m_api;
    std::optional<qint64> m_listedWarehouse;
    Requests m_requests;
};

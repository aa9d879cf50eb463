/*
 * Three coroutines, each built on the one before: chooseWarehouse() loads the list and shows the
 * sheet, chooseCurrentWarehouse() makes the pick the current warehouse, and requireWarehouse()
 * asks only when there is no current one. Each takes a QPointer to the owner before its first wait
 * and tests it after every wait, ahead of any use of the host, since the host may be gone together
 * with the owner.
 */
#include "screens/common/warehouse_sheet.h"

#include "state/current_warehouse.h"
#include "toolkit/screen_host.h"

#include <QPointer>

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<Warehouse>> chooseWarehouse(ErpApiClient& api, QObject& owner, ScreenHost& host,
                                                      QString title) {
    QPointer<QObject> alive(&owner);
    const ApiResult<std::vector<Warehouse>> listed = co_await listWarehouses(api);
    if (!alive || !host.isShown())
        co_return std::nullopt;
    // An empty sheet would say "none in the back office", which is not true.
    if (listed.isFailure()) {
        host.toast(ToastKind::error, u"无法读取仓库列表："_s + listed.error()->displayText());
        co_return std::nullopt;
    }
    const std::vector<Warehouse>& warehouses = listed.data();
    ChoiceRequest request;
    request.title = std::move(title);
    request.emptyText = u"暂无仓库，请先在后台维护"_s;
    for (const Warehouse& warehouse : warehouses)
        request.items.append({u"warehouse"_s, warehouse.displayName(), warehouse.code, QString()});
    const std::optional<int> chosen = co_await host.choose(std::move(request));
    // No choice, or an index outside the list, gives nothing; with three warehouses only 0 to 2
    // pass.
    if (!alive || !host.isShown() || !chosen || *chosen < 0 || size_t(*chosen) >= warehouses.size())
        co_return std::nullopt;
    co_return warehouses.at(size_t(*chosen));
}

QCoro::Task<std::optional<Warehouse>> chooseCurrentWarehouse(AppScope scope, QObject& owner,
                                                             ScreenHost& host) {
    QPointer<QObject> alive(&owner);
    const std::optional<Warehouse> chosen =
        co_await chooseWarehouse(scope.api, owner, host, u"选择作业仓库"_s);
    if (!alive || !chosen)
        co_return std::nullopt;
    CurrentWarehouse& current = scope.warehouse;
    const bool stored = co_await current.choose(*chosen);
    if (!alive || !host.isShown())
        co_return std::nullopt;
    // Read back after choose(), because a running count task can keep another warehouse in force.
    // That case is tested first, so the clerk gets one toast even if storing failed as well.
    const std::optional<Warehouse> now = current.current();
    if (current.heldByCountTask() && now && now->id != chosen->id)
        host.toast(ToastKind::warning, u"盘点任务进行中，仍在「%1」作业；盘点结束后切换到「%2」"_s.arg(
                                           now->displayName(), chosen->displayName()));
    else if (!stored)
        host.toast(ToastKind::warning,
                   u"已切换到「%1」，但未能保存，下次启动需重新选择"_s.arg(chosen->displayName()));
    // This is the clerk's pick, which may differ from the warehouse in force; a caller that needs
    // the latter has to read current().
    co_return chosen;
}

QCoro::Task<std::optional<Warehouse>> requireWarehouse(AppScope scope, QObject& owner, ScreenHost& host) {
    if (std::optional<Warehouse> current = scope.warehouse.current())
        co_return current;
    QPointer<QObject> alive(&owner);
    ConfirmRequest request;
    request.title = u"请先选择仓库"_s;
    request.message = u"本机还没有选择作业仓库，选择后即可继续。"_s;
    request.confirmLabel = u"选择仓库"_s;
    const bool choose = co_await host.confirm(std::move(request));
    if (!alive || !choose || !host.isShown())
        co_return std::nullopt;
    const std::optional<Warehouse> chosen = co_await chooseCurrentWarehouse(scope, owner, host);
    if (!alive || !chosen)
        co_return std::nullopt;
    // Read afresh instead of returning `chosen`, so that a warehouse held by a count task is the
    // one the caller works in.
    co_return scope.warehouse.current();
}

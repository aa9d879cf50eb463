#pragma once

#include "api/warehouse.h"
#include "main/app_scope.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class ErpApiClient;
class QObject;
class ScreenHost;

// The one warehouse sheet of the terminal.
//
// `owner` is the calling screen's state: its life covers the host's. Once it
// is gone or the screen is closed, nothing is touched and nothing is given.

// Lists the store's warehouses in a choice sheet titled `title` (icon, name,
// code) and gives the chosen one. With no warehouses the sheet says
// "暂无仓库，请先在后台维护"; a list that cannot be loaded is said as an error
// toast, without a sheet.
QCoro::Task<std::optional<Warehouse>> chooseWarehouse(ErpApiClient& api, QObject& owner, ScreenHost& host,
                                                      QString title);

// The sheet for the terminal's own warehouse ("选择作业仓库"): the warehouse
// chosen there becomes the clerk's choice. While a count task holds the
// current warehouse, the clerk is told it stays until the task ends.
QCoro::Task<std::optional<Warehouse>> chooseCurrentWarehouse(AppScope scope, QObject& owner,
                                                             ScreenHost& host);

// The current warehouse; without one, "请先选择仓库" with a button to the
// sheet above, and the current warehouse once one is chosen there. Nothing
// when the clerk turns it down.
QCoro::Task<std::optional<Warehouse>> requireWarehouse(AppScope scope, QObject& owner, ScreenHost& host);

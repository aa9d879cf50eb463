#pragma once

#include "app_walk.h"

#include <QDir>
#include <QString>

class MainWindow;

namespace tour {

// The ERP list modules, opened from the stocktake task list's "更多功能"
// menu of a signed-in window: the stock list paged and searched; the
// products paged and searched, one edited and one created after the service
// refused its barcode; the purchase orders, one opened, and a new order made
// from a scanned and a searched product.
bool walkListModules(MainWindow& window, const QDir& out, const Credentials& credentials,
                     const QString& apiBaseUrl);

} // namespace tour

#pragma once

#include "app_walk.h"

#include <QDir>
#include <QString>

class MainWindow;

namespace tour {

// Replenishment, stock lookups and the documents centre against erp-devserver,
// from the home screen of a signed-in window with a warehouse chosen: a
// replenishment request made from two scans and sent, then its history; a
// product searched by name and its stock detail with batches; the batches
// expiring soon; the documents centre and one document of each kind.
bool walkLookups(MainWindow& window, const QDir& out, const Credentials& credentials,
                 const QString& apiBaseUrl);

} // namespace tour

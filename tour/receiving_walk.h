#pragma once

#include "app_walk.h"

#include <QDir>
#include <QString>

class MainWindow;

namespace tour {

// Goods receiving against erp-devserver, from the home screen of a signed-in
// window: both lists, a receipt made from an arrival, one line checked
// (quantity, batch, dates), saved and booked; then a second receipt booked
// while the service cannot be reached, kept, shown on the home card and
// booked once the network is back.
bool walkAReceipt(MainWindow& window, const QDir& out, const Credentials& credentials,
                  const QString& apiBaseUrl);

} // namespace tour

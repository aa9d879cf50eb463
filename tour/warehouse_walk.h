#pragma once

#include "app_walk.h"

#include <QDir>
#include <QString>

class MainWindow;

namespace tour {

// Picking and damage-out against erp-devserver, from the home screen of a
// signed-in window: the pick orders, one opened, a code of it scanned and the
// order completed; the next one completed while the service cannot be
// reached, kept and completed once it is back; then the damage-out screen
// with a product scanned onto it.
bool walkPickingAndDamageOut(MainWindow& window, const QDir& out, const Credentials& credentials,
                             const QString& apiBaseUrl);

} // namespace tour

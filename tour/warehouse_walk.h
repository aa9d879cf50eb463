#pragma once

#include "app_walk.h"

#include <QDir>
#include <QString>

class MainWindow;

namespace tour {

// Picking and damage-out against erp-devserver, from the home screen of a
// signed-in window: the pick orders, one opened and a code of it scanned;
// then the damage-out screen with the same product scanned onto it.
bool walkPickingAndDamageOut(MainWindow& window, const QDir& out, const Credentials& credentials,
                             const QString& apiBaseUrl);

} // namespace tour

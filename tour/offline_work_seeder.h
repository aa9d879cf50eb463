#pragma once

#include <QString>

namespace tour {

// Leaves work in the terminal's offline queue the way a clerk's device does
// after a shift without network: a receipt completion the service will take,
// and one for a receipt it does not know (which it will refuse for good).
// Runs its own short-lived storage services on the terminal's data folder,
// before the application starts. Returns false with the reason on stderr.
bool leaveOfflineWork(const QString& apiBaseUrl, const QString& account, const QString& password);

} // namespace tour

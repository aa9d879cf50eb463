#pragma once

#include <QByteArray>
#include <QString>

namespace tour {

// erp-devserver's fault switchboard, next to its /api: arms one fault
// (a JSON object as the devserver's README describes) or clears them all.
bool armFault(const QString& apiBaseUrl, const QByteArray& fault);
bool clearFaults(const QString& apiBaseUrl);

} // namespace tour

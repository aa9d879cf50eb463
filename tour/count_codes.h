#pragma once

#include <QString>
#include <QStringList>

namespace tour {

// Codes for the counting walk, looked up on erp-devserver as a scanner would
// find them on the shelf: barcodes of the newest pending count task, and one
// catalogue product that task does not list.
struct CountCodes {
    QStringList listed;
    QString unlisted;
};

CountCodes lookUpCountCodes(const QString& apiBaseUrl, const QString& account, const QString& password);

} // namespace tour

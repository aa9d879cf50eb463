#pragma once

#include <QByteArray>
#include <QString>

// The fixed label layouts.
class PrintTemplates {
public:
    // A 40 x 25 mm storage-location label: warehouse name, location code,
    // its Code 128 barcode and the code once more under it.
    static QByteArray locationLabel(const QString& code, const QString& warehouseName);

    // Longer than 18 UTF-16 units: the first 17 and "…".
    static QString clipText(const QString& text);
};

#pragma once

#include <QDir>

class MainWindow;

namespace tour {

// The printer settings and the shelf locations, from the home screen of a
// signed-in window with the central warehouse chosen: the virtual printers
// found, the receipt printer connected and its test page previewed and
// printed; then the label printer connected, a shelf scanned and edited, and
// its label previewed and printed. The pictures the virtual printers saved of
// both jobs are copied beside the screenshots.
bool walkPrinterAndLocations(MainWindow& window, const QDir& out);

} // namespace tour

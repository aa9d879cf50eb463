#pragma once

#include <QDir>
#include <QString>

#include <functional>

class QWidget;

namespace tour {

// Runs the event loop until `condition` holds or `timeoutMs` passes; tells which.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 15000);

// Lets layouts, paints and short animations settle, then saves `widget` as
// `<out>/<name>.png` and says so on stdout.
bool shoot(QWidget& widget, const QDir& out, const QString& name);

} // namespace tour

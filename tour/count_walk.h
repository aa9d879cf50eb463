#pragma once

#include "app_walk.h"

#include <QDir>
#include <QString>

namespace tour {

// A count from start to end against erp-devserver: the task list, a new task
// (warehouse, mode), scans of listed codes and of one the task lacks (added
// from the catalogue), an exact quantity, submitting; then a count submitted
// while the service cannot be reached, kept, and uploaded once it is back.
bool walkACount(const QDir& out, const Credentials& credentials, const QString& apiBaseUrl);

} // namespace tour

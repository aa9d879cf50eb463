#pragma once

#include <QDir>

namespace tour {

// The shared screen parts that no screen reaches yet with demo data, each on
// a handheld-sized page: the loading skeleton, an empty list, a confirmation
// and a quantity prompt.
bool showTheComponents(const QDir& out);

} // namespace tour

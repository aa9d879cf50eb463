/*
 * Keeps the process-wide animation switch, which starts on.
 */
#include "toolkit/animations.h"

namespace {
bool g_enabled = true;
}

bool Animations::enabled() {
    return g_enabled;
}

void Animations::setEnabled(bool enabled) {
    g_enabled = enabled;
}

#pragma once

// One switch for every transition and pulse of the kit. Tests turn it off so
// that what they look at is already in its final state.
class Animations {
public:
    static bool enabled();
    static void setEnabled(bool enabled);
};

#pragma once

#include "toolkit/button.h"

#include <functional>

// The outlined companion of PdaPrimaryButton; a refresh icon unless told
// otherwise. It fills the width only when asked to stretch, and cannot be
// pressed without an action.
class PdaSecondaryButton : public ErpButton {
    Q_OBJECT
public:
    PdaSecondaryButton(const QString& label, std::function<void()> action, const QString& icon = {},
                       bool stretch = false, QWidget* parent = nullptr);
};

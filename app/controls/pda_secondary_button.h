#pragma once

#include "toolkit/button.h"

#include <functional>

// The outlined companion of PdaPrimaryButton; a refresh icon unless told
// otherwise. It fills the width only when asked to stretch.
class PdaSecondaryButton : public ErpButton {
    Q_OBJECT
public:
    PdaSecondaryButton(const QString& label, std::function<void()> action, const QString& icon = {},
                       bool stretch = false, QWidget* parent = nullptr);

    void setAction(std::function<void()> action);
    bool hasAction() const { return bool(m_action); }

private:
    std::function<void()> m_action;
};

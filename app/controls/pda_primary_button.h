#pragma once

#include "toolkit/button.h"

#include <functional>

// The tall full-width action button of the warehouse screens: the kit's filled
// button at the terminal's size. Without an action, or while busy, it cannot be
// pressed; busy shows the kit's ring in place of the icon.
class PdaPrimaryButton : public ErpButton {
    Q_OBJECT
public:
    PdaPrimaryButton(const QString& label, std::function<void()> action, const QString& icon,
                     bool busy = false, const QColor& fill = {}, QWidget* parent = nullptr);
};

#pragma once

#include "toolkit/button.h"

#include <functional>

// The tall full-width action button of the warehouse screens. Without an
// action, or while busy, it cannot be pressed; busy shows a ring in place of the icon.
class PdaPrimaryButton : public ErpButton {
    Q_OBJECT
public:
    PdaPrimaryButton(const QString& label, std::function<void()> action, const QString& icon,
                     bool busy = false, const QColor& fill = {}, QWidget* parent = nullptr);

    void setAction(std::function<void()> action);
    bool hasAction() const { return bool(m_action); }
    void setBusy(bool busy);

private:
    void refreshEnabled();

    std::function<void()> m_action;
};

/*
 * Builds a flat, fixed-size icon button that keeps its icon name and colour, because changing
 * either one creates a new icon from both.
 */
#include "toolkit/icon_button.h"

#include "toolkit/icon.h"

IconButton::IconButton(const QString& iconName, const QString& tooltip, QWidget* parent)
    : QToolButton(parent)
    , m_iconName(iconName) {
    setProperty("iconButton", true);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize({24, 24});
    setFixedSize(48, 48);
    // Reachable by Tab, but a click leaves the keyboard focus where it was, for instance in a text
    // box.
    setFocusPolicy(Qt::TabFocus);
    setIcon(erpIcon(m_iconName, m_color));
    setToolTipText(tooltip);
}

void IconButton::setIconName(const QString& name) {
    m_iconName = name;
    setIcon(erpIcon(m_iconName, m_color));
}

void IconButton::setIconColor(const QColor& color) {
    m_color = color;
    setIcon(erpIcon(m_iconName, m_color));
}

void IconButton::setToolTipText(const QString& tooltip) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
}

#pragma once

#include <QToolButton>

// An icon-only button with at least a 48 by 48 touch target; its tooltip is
// also its accessible name.
class IconButton : public QToolButton {
    Q_OBJECT
public:
    explicit IconButton(const QString& iconName, const QString& tooltip, QWidget* parent = nullptr);

    QString iconName() const { return m_iconName; }
    void setIconName(const QString& name);
    QColor iconColor() const { return m_color; }
    void setIconColor(const QColor& color);
    void setToolTipText(const QString& tooltip);

private:
    QString m_iconName;
    QColor m_color;
};

#pragma once

#include "toolkit/button.h"

#include <QColor>

// One of the task list's two large actions: an icon above a label, tinted
// with the action's colour; drawn faded while disabled. It is the kit's button
// drawn large, so busy shows the kit's ring where the icon stands.
class BigActionButton : public ErpButton {
    Q_OBJECT
public:
    BigActionButton(const QString& iconName, const QString& label, const QColor& color,
                    QWidget* parent = nullptr);

    void setContent(const QString& iconName, const QString& label);

    QSize sizeHint() const override { return {140, kHeight}; }
    QSize minimumSizeHint() const override { return {100, kHeight}; }

    static constexpr int kHeight = 88;

protected:
    void paintEvent(QPaintEvent* event) override;
    QColor contentColor() const override { return m_color; }
    QRect iconRect() const override;

private:
    QColor m_color;
};

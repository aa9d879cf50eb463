#pragma once

#include <QAbstractButton>
#include <QColor>

// One of the task list's two large actions: an icon above a label, tinted
// with the action's colour; drawn faded while disabled.
class BigActionButton : public QAbstractButton {
    Q_OBJECT
public:
    BigActionButton(const QString& iconName, const QString& label, const QColor& color,
                    QWidget* parent = nullptr);

    void setContent(const QString& iconName, const QString& label);
    QString iconName() const { return m_iconName; }

    QSize sizeHint() const override { return {140, kHeight}; }
    QSize minimumSizeHint() const override { return {100, kHeight}; }

    static constexpr int kHeight = 88;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_iconName;
    QColor m_color;
};

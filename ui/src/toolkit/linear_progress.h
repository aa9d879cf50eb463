#pragma once

#include <QColor>
#include <QWidget>

// A fully rounded progress bar: the theme's primary on a `border` track.
class LinearProgress : public QWidget {
    Q_OBJECT
public:
    explicit LinearProgress(QWidget* parent = nullptr);

    qreal value() const { return m_value; }
    // 0..1; values outside are clamped.
    void setValue(qreal value);
    void setBarHeight(int height);
    void setColor(const QColor& color);
    void setTrackColor(const QColor& color);

    QSize sizeHint() const override { return {120, m_height}; }
    QSize minimumSizeHint() const override { return {m_height * 2, m_height}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_value = 0;
    int m_height = 6;
    QColor m_color;
    QColor m_track;
};

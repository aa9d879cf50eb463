/*
 * Keeps the look and the state of a ring widget whose size hints follow the diameter alone; the
 * stroke is drawn inside that square and adds nothing to it.
 */
#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;

// A progress ring: spinning when no value is set, filled to the value otherwise.
class CircularProgress : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgress(int diameter = 40, qreal strokeWidth = 4, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    void setTrackColor(const QColor& color);
    void setDiameter(int diameter);
    void setStrokeWidth(qreal width);
    // nullopt: indeterminate; otherwise 0..1.
    void setValue(std::optional<qreal> value);
    std::optional<qreal> value() const { return m_value; }

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncAnimation();

    int m_diameter;
    qreal m_stroke;
    // Invalid until set; painting then takes the theme's primary colour.
    QColor m_color;
    // While this is invalid no track is drawn.
    QColor m_track;
    std::optional<qreal> m_value;
    // Position in the current loop, 0 to 1; painting reads it only while no value is set.
    qreal m_phase = 0;
    QVariantAnimation* m_spin;
};

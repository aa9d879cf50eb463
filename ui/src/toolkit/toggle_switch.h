/*
 * Declares a button that keeps its drawn thumb position apart from its checked state, so the two
 * may differ during a slide.
 */
#pragma once

#include <QAbstractButton>

class QVariantAnimation;

// An on/off switch: a rounded track with a sliding thumb.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {56, 48}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void slideTo(bool on);

    // Runs from 0 (off) to 1 (on).
    qreal m_position = 0;
    QVariantAnimation* m_slide;
};

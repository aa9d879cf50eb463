#pragma once

#include <QFrame>

class QVBoxLayout;

// A raised surface with a hairline outline and rounded corners.
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return m_layout; }
    // A tinted card: fill and outline in one colour at two opacities.
    void setTint(const QColor& color, qreal fillOpacity, qreal outlineOpacity);

private:
    QVBoxLayout* m_layout;
};

#pragma once

#include "toolkit/text_label.h"

#include <QColor>
#include <QLabel>

// A signed difference with its unit: "一致" when it is (nearly) zero,
// otherwise green "+3 箱" or red "-0.50 kg".
class PdaDiffText : public TextLabel {
    Q_OBJECT
public:
    PdaDiffText(double difference, const QString& unit, QWidget* parent = nullptr);

    // How every warehouse screen prints a quantity (12, 2.50): formatQuantity()
    // of util/number_format.h, kept under the name the screens know.
    static QString formatQuantity(double value);

    void setDifference(double difference, const QString& unit);
    QColor color() const { return m_color; }

private:
    QColor m_color;
};

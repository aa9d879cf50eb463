#pragma once

#include <QWidget>

class QLabel;

// A label/value line: the label in a fixed grey column, the value wrapping beside it.
class PdaInfoRow : public QWidget {
    Q_OBJECT
public:
    PdaInfoRow(const QString& label, const QString& value, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QLabel* labelLabel() const { return m_label; }
    QLabel* valueLabel() const { return m_value; }

private:
    QLabel* m_label;
    QLabel* m_value;
};

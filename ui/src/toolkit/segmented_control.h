#pragma once

#include <QList>
#include <QWidget>

class QPushButton;

// Two or more joined segments of which exactly one is selected.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    // One segment per (label, value), in order.
    void setSegments(const QList<std::pair<QString, QString>>& segments);
    QString currentValue() const { return m_current; }
    void setCurrentValue(const QString& value);
    QPushButton* segment(const QString& value) const;

Q_SIGNALS:
    // The user chose a segment other than the selected one.
    void valueChosen(const QString& value);

private:
    void refresh();

    QList<std::pair<QString, QPushButton*>> m_segments;
    QString m_current;
};

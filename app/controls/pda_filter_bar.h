#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <utility>

class ChoiceChip;

// A scrolling row of filter chips, one per (label, value) in order. A tap on
// any chip, the selected one too, reports its value; the bar keeps no
// selection of its own: the owner stores the value and calls setCurrent.
class PdaFilterBar : public QWidget {
    Q_OBJECT
public:
    using Entries = QList<std::pair<QString, QString>>;

    PdaFilterBar(const Entries& entries, const QString& current, std::function<void(const QString&)> onChange,
                 QWidget* parent = nullptr);

    void setCurrent(const QString& value);
    QList<ChoiceChip*> chips() const { return m_chips; }

private:
    Entries m_entries;
    QList<ChoiceChip*> m_chips;
    std::function<void(const QString&)> m_onChange;
};

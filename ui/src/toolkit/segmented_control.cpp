/*
 * Shows a row of checkable buttons that act as one selector. The selected value is the single
 * source of truth: a click or a call to setCurrentValue() changes it, and refresh() then derives
 * every button's checked state from it. The signal is emitted only on the click path, so setting
 * the value from code stays silent.
 */
#include "toolkit/segmented_control.h"

#include "tokens/typography.h"

#include <QHBoxLayout>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {
class Segment : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // The control, not the button, decides which segment is selected.
    void nextCheckState() override {}
};
} // namespace

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
}

// Replaces all buttons but keeps the current value, so a selection survives if its value is in the
// new list; otherwise no segment is checked until a value is set.
void SegmentedControl::setSegments(const QList<std::pair<QString, QString>>& segments) {
    for (auto& [value, button] : m_segments)
        delete button;
    m_segments.clear();
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const auto& [label, value] = segments[i];
        auto* button = new Segment(label, this);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(label);
        button->setFont(ErpText::label().font);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Three segments become "first", "middle", "last"; two have no "middle", and a single one
        // is "only".
        const char* position = segments.size() == 1       ? "only"
                               : i == 0                   ? "first"
                               : i == segments.size() - 1 ? "last"
                                                          : "middle";
        button->setProperty("segment", QString::fromLatin1(position));
        const QString chosen = value;
        connect(button, &QPushButton::clicked, this, [this, chosen] {
            if (chosen == m_current)
                return;
            // The selection is updated before the signal, so a slot that reads currentValue() sees
            // the new value.
            setCurrentValue(chosen);
            Q_EMIT valueChosen(chosen);
        });
        layout()->addWidget(button);
        // The stored pair leads with the value, while the incoming pair leads with the label.
        m_segments.append({value, button});
    }
    refresh();
}

void SegmentedControl::setCurrentValue(const QString& value) {
    m_current = value;
    refresh();
}

QPushButton* SegmentedControl::segment(const QString& value) const {
    for (const auto& [v, button] : m_segments) {
        if (v == value)
            return button;
    }
    // Reached when no segment has this value, so callers must expect null.
    return nullptr;
}

void SegmentedControl::refresh() {
    // setChecked() does not emit clicked(), so this cannot loop back into the click handler.
    for (const auto& [value, button] : m_segments)
        button->setChecked(value == m_current);
}
